#include "platform/update/InstallerShell_win.h"

#include <windows.h>

#include <shellapi.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <vector>

namespace telvora::platform::win {

namespace {

// The simple display name of the certificate that signed the file, from the
// state WinVerifyTrust left; empty when there is none.
std::wstring signerName(HANDLE state)
{
    CRYPT_PROVIDER_DATA *provider = WTHelperProvDataFromStateData(state);
    if (!provider)
        return {};
    CRYPT_PROVIDER_SGNR *signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (!signer || signer->csCertChain == 0 || !signer->pasCertChain || !signer->pasCertChain[0].pCert)
        return {};
    PCCERT_CONTEXT certificate = signer->pasCertChain[0].pCert;
    const DWORD length = CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr,
                                            0);
    if (length <= 1)
        return {};
    std::vector<wchar_t> name(length);
    CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), length);
    return std::wstring(name.data());
}

} // namespace

SignatureVerdict verifyInstallerSignature(const std::wstring &path, const std::wstring &expectedSigner)
{
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path.c_str();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // No revocation look-up: it would wait on the network (or fail offline)
    // while the user watches the panel. The signer's name and the manifest's
    // digest pin the file.
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    SignatureVerdict verdict = SignatureVerdict::untrusted;
    if (status == ERROR_SUCCESS) {
        const std::wstring name = signerName(data.hWVTStateData);
        verdict = !expectedSigner.empty() && name == expectedSigner ? SignatureVerdict::trusted
                                                                    : SignatureVerdict::wrongSigner;
    } else if (status == TRUST_E_NOSIGNATURE || status == TRUST_E_SUBJECT_FORM_UNKNOWN
               || status == TRUST_E_PROVIDER_UNKNOWN) {
        verdict = SignatureVerdict::unsigned_;
    }

    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return verdict;
}

bool hasExeExtension(const std::wstring &path)
{
    if (path.size() < 4)
        return false;
    const std::wstring tail = path.substr(path.size() - 4);
    return CompareStringOrdinal(tail.c_str(), -1, L".exe", -1, TRUE) == CSTR_EQUAL;
}

unsigned long startDetached(const std::wstring &path)
{
    // The shell would run a script or open a document by its association;
    // only a program is started.
    if (!hasExeExtension(path))
        return ERROR_BAD_EXE_FORMAT;

    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The process handle, to know it was created; no error dialogs; no DDE
    // conversation that would outlive this call.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = path.c_str();
    info.lpParameters = nullptr;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        return GetLastError();
    if (info.hProcess)
        CloseHandle(info.hProcess);
    return 0;
}

} // namespace telvora::platform::win
