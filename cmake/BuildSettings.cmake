# telvora_write_build_settings(<file>): writes the C++ source that holds the
# build settings (TELVORA_BACKEND_BASE_URL and the others below, read from the
# caller's variables). Only that file depends on them, so changing a setting
# recompiles one file instead of the whole library.
set(telvora_build_settings_template ${CMAKE_CURRENT_LIST_DIR}/../src/core/BuildSettings.cpp.in)

function(telvora_write_build_settings file)
  foreach(setting BACKEND_BASE_URL UPDATE_BASE_URL AVATAR_BASE_URL TRAKT_ACTIVATION_URL
                  DEMO_IMAGE_BASE_URL APP_ID APP_VERSION UPDATE_CHANNEL UPDATE_SIGNER)
    set(value "${TELVORA_${setting}}")
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(TELVORA_${setting}_LITERAL "\"${value}\"")
  endforeach()
  configure_file(${telvora_build_settings_template} ${file} @ONLY)
endfunction()
