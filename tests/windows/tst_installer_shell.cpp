// The installer layer's refusals under Wine: an unsigned or tampered file
// never passes the signature check, a name not ending in ".exe" is never
// handed to the shell, and a program is started detached.
#include "Check.h"

#include "platform/update/InstallerShell_win.h"

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace telvora::platform::win;

namespace {

std::wstring ownPath()
{
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return std::wstring(buffer, n);
}

std::wstring folderOf(const std::wstring &path)
{
    return path.substr(0, path.find_last_of(L"\\/"));
}

bool exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool waitFor(const std::wstring &path, DWORD ms)
{
    for (DWORD waited = 0; waited < ms; waited += 50) {
        if (exists(path))
            return true;
        Sleep(50);
    }
    return exists(path);
}

std::vector<char> readAll(const std::wstring &path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::wstring &path, const std::vector<char> &bytes)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// This program with a signature block that is no signature: the security
// directory points at a PKCS#7 certificate entry of garbage appended at the end.
bool writeTampered(const std::wstring &path)
{
    std::vector<char> image = readAll(ownPath());
    if (image.size() < sizeof(IMAGE_DOS_HEADER))
        return false;
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, image.data(), sizeof dos);
    if (size_t(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64) > image.size())
        return false;
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, image.data() + dos.e_lfanew, sizeof nt);
    if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return false;
    while (image.size() % 8 != 0)
        image.push_back(0);
    const DWORD at = DWORD(image.size());
    std::vector<char> certificate(8 + 512, char(0x5A));
    const DWORD length = DWORD(certificate.size());
    const WORD revision = 0x0200; // WIN_CERTIFICATE revision 2.0
    const WORD type = 0x0002;     // a PKCS#7 SignedData entry
    std::memcpy(certificate.data(), &length, 4);
    std::memcpy(certificate.data() + 4, &revision, 2);
    std::memcpy(certificate.data() + 6, &type, 2);
    image.insert(image.end(), certificate.begin(), certificate.end());
    nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY].VirtualAddress = at;
    nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY].Size = length;
    std::memcpy(image.data() + dos.e_lfanew, &nt, sizeof nt);
    writeAll(path, image);
    return true;
}

std::wstring tempFolder()
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    std::wstring folder = std::wstring(base) + L"telvora_installer_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::string narrow(const std::wstring &w)
{
    return std::string(w.begin(), w.end());
}

} // namespace

int main()
{
    const std::wstring self = ownPath();
    // Started by the test below as child.exe: leave a mark beside itself.
    if (self.size() >= 9 && _wcsicmp(self.c_str() + self.size() - 9, L"child.exe") == 0) {
        writeAll(folderOf(self) + L"\\started.txt", {'o', 'k'});
        return 0;
    }

    const std::wstring folder = tempFolder();

    // Extensions.
    struct Name {
        const wchar_t *name;
        bool exe;
    };
    const Name names[] = {{L"Setup.exe", true},       {L"SETUP.EXE", true},  {L"a.b.exe", true},
                          {L"setup.bat", false},      {L"setup.cmd", false}, {L"setup.exe.lnk", false},
                          {L"setup.msi", false},      {L"exe", false},       {L"setup.ex", false},
                          {L"C:\\x\\setup.Exe", true}};
    for (const Name &n : names)
        CHECK_AT(hasExeExtension(n.name) == n.exe, narrow(n.name));

    // The signature check refuses this unsigned program, whatever signer is asked for.
    CHECK(verifyInstallerSignature(self, L"Telvora") == SignatureVerdict::unsigned_);
    CHECK(verifyInstallerSignature(self, L"") != SignatureVerdict::trusted);
    // A program with a damaged signature block.
    const std::wstring tampered = folder + L"\\Tampered_Setup.exe";
    CHECK(writeTampered(tampered));
    const SignatureVerdict tamperedVerdict = verifyInstallerSignature(tampered, L"Telvora");
    CHECK_AT(tamperedVerdict != SignatureVerdict::trusted, std::to_string(int(tamperedVerdict)));
    // A file that is not a program at all.
    const std::wstring text = folder + L"\\notes.exe";
    writeAll(text, {'M', 'Z', 'n', 'o'});
    CHECK(verifyInstallerSignature(text, L"Telvora") != SignatureVerdict::trusted);
    CHECK(verifyInstallerSignature(folder + L"\\missing.exe", L"Telvora") != SignatureVerdict::trusted);

    // A script is never handed to the shell, though the shell would run it.
    const std::wstring scriptMark = folder + L"\\script_ran.txt";
    const std::wstring script = folder + L"\\update.bat";
    const std::string body = "@echo off\r\necho ran > \"" + narrow(scriptMark) + "\"\r\n";
    writeAll(script, std::vector<char>(body.begin(), body.end()));
    CHECK(startDetached(script) == ERROR_BAD_EXE_FORMAT);
    CHECK(startDetached(folder + L"\\update.cmd") == ERROR_BAD_EXE_FORMAT);
    Sleep(1500);
    CHECK(!exists(scriptMark));

    // A program is started, detached, without arguments.
    const std::wstring child = folder + L"\\child.exe";
    CHECK(CopyFileW(self.c_str(), child.c_str(), FALSE));
    CHECK(startDetached(child) == 0);
    CHECK(waitFor(folder + L"\\started.txt", 20000));
    // A missing program is a failure the caller hears of.
    CHECK(startDetached(folder + L"\\missing.exe") != 0);

    return wintest::finish("windows_installer_shell");
}
