// The two-stage start: the command line decides the stage, and the first
// stage copies the program into the temporary folder and starts the copy
// with the quoted installation folder.
#include "testing.h"

#include "stages.h"

#include <winternl.h>

#include <cwctype>
#include <set>

namespace {

// Installation folder shared by both process tests; each run clears and recreates it first.
const std::wstring kInstall = L"C:\\tst\\stages\\BriskoTool";

// Lists the names of the *.ytmp files in the test temporary folder; comparing the set before and
// after a run isolates the copy that run made, whatever earlier runs left behind.
std::set<std::wstring> TemporaryCopies()
{
    std::set<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((testing::TempFolder() + L"\\*.ytmp").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    // A do-while, because FindFirstFileW has already filled entry with the first match.
    do
        names.insert(entry.cFileName);
    while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

// A valid name has 15 characters: 10 from the alphabet followed by ".ytmp". The alphabet holds
// lowercase letters and the digits 1 to 9, with no zero and no capitals, so "qa1zx9mnbv.ytmp"
// passes and "qa0zx9mnbv.ytmp" fails at the '0'.
bool ValidCopyName(const std::wstring& name)
{
    static const std::wstring alphabet = L"qwertyuiopasdfghjklzxcvbnm123456789";
    if (name.size() != 15 || name.compare(10, 5, L".ytmp") != 0)
        return false;
    for (size_t i = 0; i < 10; ++i)
        if (alphabet.find(name[i]) == std::wstring::npos)
            return false;
    return true;
}

std::string FileBytes(const std::wstring& path)
{
    std::string bytes;
    // The sharing flags let the file be opened even while another process holds it; a file that
    // cannot be opened reads as empty.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD got = 0;
    // The loop ends at end of file, when ReadFile succeeds with 0 bytes, or on a read error.
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

// The command line another process was started with.
std::wstring CommandLineOf(HANDLE process)
{
    // The first query asks for the command line with the class the code names
    // commandLineInformation; on status 0 the 8192-byte buffer starts with a UNICODE_STRING whose
    // text follows it in the same buffer.
    const PROCESSINFOCLASS commandLineInformation = static_cast<PROCESSINFOCLASS>(60);
    std::vector<BYTE> buffer(8192);
    ULONG length = 0;
    if (NtQueryInformationProcess(process, commandLineInformation, buffer.data(),
                                  static_cast<ULONG>(buffer.size()), &length) == 0) {
        auto* text = reinterpret_cast<UNICODE_STRING*>(buffer.data());
        // UNICODE_STRING::Length is in bytes, so it is divided by sizeof(wchar_t) to get the
        // character count.
        return std::wstring(text->Buffer, text->Length / sizeof(wchar_t));
    }
    // Older systems: read it from the process parameters in its memory.
    PROCESS_BASIC_INFORMATION basic = {};
    // The fallback reaches the command line in three reads of the other process's memory: the PEB,
    // then its process parameters, then the command-line text. Any failure returns an empty
    // string.
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof(basic), nullptr) != 0)
        return L"";
    PEB peb = {};
    RTL_USER_PROCESS_PARAMETERS parameters = {};
    if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof(peb), nullptr) ||
        !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof(parameters), nullptr))
        return L"";
    // The buffer is sized from the remote Length in bytes, halved to characters, before the text
    // is copied into it.
    std::wstring text(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    if (!ReadProcessMemory(process, parameters.CommandLine.Buffer, &text[0], parameters.CommandLine.Length,
                           nullptr))
        return L"";
    return text;
}

// Polls by window class every 50 ms until the window appears or the time runs out; on timeout it
// returns null.
HWND FindUninstallWindow(DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    HWND window = nullptr;
    while (!(window = FindWindowW(L"UninstallWnd", nullptr)) && GetTickCount() - start < milliseconds)
        Sleep(50);
    return window;
}

// The messages are posted, not sent, so this returns before the target handles them; the move
// comes first so the element under the point is hovered, as with a real pointer.
void PostClickAt(HWND window, int x, int y)
{
    PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

} // namespace

TEST_CASE(command_line_decides_the_stage)
{
    struct
    {
        const wchar_t* commandLine;
        bool secondStage;
        const wchar_t* folder;
    } cases[] = {
        {L"C:\\t\\a.ytmp \"--path=C:\\Program Files\\BriskoTool\"", true, L"C:\\Program Files\\BriskoTool"},
        {L"\"C:\\t\\a.ytmp\" \"--path=D:\\x\" --more", true, L"D:\\x"},
        {L"C:\\t\\a.ytmp --path=C:\\BriskoTool", false, L""}, // no leading quote: first stage
        {L"C:\\t\\a.ytmp", false, L""},
        {L"C:\\t\\a.ytmp \"--path=C:\\no-closing-quote", false, L""},
        {L"C:\\t\\a.ytmp \"--path=\"", false,
         L""}, // too short to hold a closing quote past the value's start
        {L"C:\\t\\a.ytmp \"--path=ab\"", true, L"ab"}, // shortest value with its quote
    };
    for (const auto& c : cases) {
        std::wstring folder = L"unchanged";
        const bool parsed = ParseInstallationFolder(c.commandLine, folder);
        // The folder is compared only when parsing succeeded; any mismatch prints the command line
        // of the failing case.
        if (!CHECK(parsed == c.secondStage) || (parsed && !CHECK(folder == c.folder)))
            std::printf("      %s\n", testing::Narrow(c.commandLine).c_str());
    }
    // The second-stage command line is the copy's path unquoted, a space, then the quoted
    // "--path=" argument, which is the form the first parse case accepts.
    CHECK(SecondStageCommandLine(L"C:\\T\\abc.ytmp", L"C:\\Program Files\\Brisko") ==
          L"C:\\T\\abc.ytmp \"--path=C:\\Program Files\\Brisko\"");
    srand(42);
    for (int i = 0; i < 50; ++i) {
        // Each of the 50 generated names must meet the rules checked by ValidCopyName.
        const std::wstring name = RandomCopyName();
        if (!CHECK(ValidCopyName(name)))
            std::printf("      %s\n", testing::Narrow(name).c_str());
    }
}

TEST_CASE(first_stage_copies_itself_and_starts_the_copy)
{
    // Started plainly, and with an unquoted "--path=" (also a first stage).
    for (const wchar_t* arguments : {L"", L" --path=C:\\somewhere-else"}) {
        // Each pass starts from an empty installation folder, with the real uninstaller copied in
        // as uninst.exe and a second file whose survival is checked after cancelling.
        testing::ClearTestFolder(kInstall);
        testing::MakeFolders(kInstall);
        const std::wstring installed = kInstall + L"\\uninst.exe";
        CHECK(CopyFileW(L"C:\\bin\\uninstaller.exe", installed.c_str(), FALSE));
        testing::WriteFile(kInstall + L"\\drivesweep.exe");
        const std::set<std::wstring> before = TemporaryCopies();

        // The executable path is quoted like a shortcut would quote it; the extra arguments follow
        // the closing quote.
        std::wstring commandLine = L"\"" + installed + L"\"" + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION first = {};
        if (!CHECK(CreateProcessW(installed.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                  kInstall.c_str(), &startup, &first)))
            return;
        // The first stage must exit with code 0 within 20 s, while the second stage it started
        // keeps running.
        CHECK(WaitForSingleObject(first.hProcess, 20000) == WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeProcess(first.hProcess, &code);
        CHECK_EQ(code, 0u);
        CloseHandle(first.hThread);
        CloseHandle(first.hProcess);

        std::set<std::wstring> added;
        for (const std::wstring& name : TemporaryCopies())
            if (!before.count(name))
                added.insert(name);
        CHECK_EQ(added.size(), 1u);
        if (added.size() != 1)
            continue;
        const std::wstring copyName = *added.begin();
        const std::wstring copy = testing::TempFolder() + L"\\" + copyName;
        CHECK(ValidCopyName(copyName));
        // The copy must be byte for byte the installed uninstaller.
        CHECK(FileBytes(copy) == FileBytes(installed));

        // The copy runs the second stage: its window, and its command line.
        HWND window = FindUninstallWindow(20000);
        if (!CHECK(window != nullptr))
            continue;
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        // Query and memory-read rights serve CommandLineOf, SYNCHRONIZE allows the wait, and
        // terminate rights allow the cleanup if cancelling fails.
        HANDLE second = OpenProcess(
            PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId);
        CHECK(second != nullptr);
        // Even the run that was given an unquoted "--path=C:\somewhere-else" must start the copy
        // with the real installation folder.
        const std::wstring expected = copy + L" \"--path=" + kInstall + L"\"";
        const std::wstring actual = CommandLineOf(second);
        if (!CHECK(actual == expected))
            std::printf("      command line: %s\n      expected:     %s\n", testing::Narrow(actual).c_str(),
                        testing::Narrow(expected).c_str());

        // "cancel" (centre of its rect, one pixel in for the page) ends it.
        PostClickAt(window, 191, 258);
        const bool ended = WaitForSingleObject(second, 15000) == WAIT_OBJECT_0;
        CHECK(ended);
        // Terminated only when it failed to end on its own, so the next pass and test start
        // without a stray window.
        if (!ended)
            TerminateProcess(second, 1);
        CloseHandle(second);
        // Cancelling must leave the installed files in place.
        CHECK(testing::Exists(installed));
        CHECK(testing::Exists(kInstall + L"\\drivesweep.exe"));
        // Deletion is retried up to 50 times at 100 ms, because the file of a process that has
        // just ended can stay locked for a moment.
        for (int i = 0; i < 50 && !DeleteFileW(copy.c_str()); ++i)
            Sleep(100);
    }
}

TEST_CASE(uninstall_through_the_real_program)
{
    // The whole road: installed uninstaller -> temporary copy -> window ->
    // "uninstall" -> finish page -> "finish". The copy deletes the folder that
    // held the installed uninstaller, which is no longer running.
    SetEnvironmentVariableW(L"DRIVESWEEP_SERVICE_URL", L"http://127.0.0.1:9");
    // The uninstall report is pointed at a loopback port with nothing listening, so it ends
    // quickly, as in the report tests.
    testing::ClearTestFolder(kInstall);
    testing::MakeFolders(kInstall + L"\\data");
    const std::wstring installed = kInstall + L"\\uninst.exe";
    CHECK(CopyFileW(L"C:\\bin\\uninstaller.exe", installed.c_str(), FALSE));
    testing::WriteFile(kInstall + L"\\drivesweep.exe");
    // A file inside a subfolder means the whole folder is gone only if its removal recurses.
    testing::WriteFile(kInstall + L"\\data\\path.json");
    const std::set<std::wstring> before = TemporaryCopies();

    // The executable path is quoted; the process is started with the installation folder as its
    // working directory.
    std::wstring commandLine = L"\"" + installed + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION first = {};
    // Started in its own folder, as the Start menu shortcut starts it.
    if (!CHECK(CreateProcessW(installed.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                              kInstall.c_str(), &startup, &first)))
        return;
    // The first stage's exit code is not checked here, because the previous test covers it.
    WaitForSingleObject(first.hProcess, 20000);
    CloseHandle(first.hThread);
    CloseHandle(first.hProcess);

    HWND window = FindUninstallWindow(20000);
    if (!CHECK(window != nullptr))
        return;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE second = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId);
    PostClickAt(window, 411, 258); // "uninstall"

    const DWORD start = GetTickCount();
    // Polls every 100 ms, for up to 30 s, until the installation folder is gone.
    while (testing::Exists(kInstall) && GetTickCount() - start < 30000)
        Sleep(100);
    CHECK(!testing::Exists(kInstall));

    // "finish" answers only once its page shows.
    bool ended = false;
    // "finish" is clicked again every 300 ms, since its page may not show yet. The 45 s budget is
    // counted from the same start, so it includes the deletion time.
    while (!ended && GetTickCount() - start < 45000) {
        PostClickAt(window, 301, 323);
        ended = WaitForSingleObject(second, 300) == WAIT_OBJECT_0;
    }
    CHECK(ended);
    if (!ended)
        TerminateProcess(second, 1);
    CloseHandle(second);
    // Only copies that appeared during this test are deleted, with the same retries as above.
    for (const std::wstring& name : TemporaryCopies())
        if (!before.count(name))
            for (int i = 0; i < 50 && !DeleteFileW((testing::TempFolder() + L"\\" + name).c_str()); ++i)
                Sleep(100);
}

int main(int argc, char** argv)
{
    return testing::RunAll(argc, argv);
}
