// The folder guard: the installation folder from "--path=" is deleted only
// when it is an absolute, existing folder that is neither a drive root nor a
// system folder and that holds the product's program or this uninstaller.
#include "testing.h"

#include "log.h"
#include "removal.h"

#include <shlobj.h>

namespace {

const std::wstring kBase = L"C:\\tst\\guard";

std::wstring g_log;
void CollectLog(const wchar_t* line)
{
    g_log += line;
    g_log += L"\n";
}

} // namespace

TEST_CASE(guard_table)
{
    testing::ClearTestFolder(kBase);
    testing::MakeFolders(kBase + L"\\app\\sub");
    testing::WriteFile(kBase + L"\\app\\drivesweep.exe");
    testing::MakeFolders(kBase + L"\\withcopy");
    CopyFileW(testing::OwnPath().c_str(), (kBase + L"\\withcopy\\uninst.exe").c_str(), FALSE);
    testing::MakeFolders(kBase + L"\\sizeonly");
    testing::WriteFile(kBase + L"\\sizeonly\\drivesweep.exe.bak");
    testing::MakeFolders(kBase + L"\\empty");
    testing::WriteFile(kBase + L"\\empty\\keep.txt");
    // A relative path that does exist below the working folder (C:\bin).
    testing::MakeFolders(L"C:\\bin\\tst\\guard\\rel");
    testing::WriteFile(L"C:\\bin\\tst\\guard\\rel\\drivesweep.exe");
    // System folders that even hold the product's program (or this program).
    const std::wstring programFiles = testing::SpecialFolder(CSIDL_PROGRAM_FILES);
    const std::wstring profile = testing::SpecialFolder(CSIDL_PROFILE);
    const std::wstring temp = testing::TempFolder();
    const std::wstring localAppData = testing::SpecialFolder(CSIDL_LOCAL_APPDATA);
    testing::WriteFile(programFiles + L"\\drivesweep.exe");
    testing::WriteFile(profile + L"\\drivesweep.exe");
    CopyFileW(testing::OwnPath().c_str(), (temp + L"\\abcdefghij.ytmp").c_str(), FALSE);
    testing::WriteFile(L"C:\\tst-canary.txt");

    struct
    {
        std::wstring path;
        bool requireProgram;
        bool removable;
        std::wstring normalized;
    } cases[] = {
        {kBase + L"\\app", true, true, kBase + L"\\app"},
        {kBase + L"\\app\\\\", true, true, kBase + L"\\app"},
        {L"C:/tst/guard/app", true, true, kBase + L"\\app"},
        {kBase + L"\\withcopy", true, true, kBase + L"\\withcopy"},
        {kBase + L"\\empty", false, true, kBase + L"\\empty"},
        {L"", true, false, L""},
        {L"C:\\", true, false, L""},
        {L"C:", true, false, L""},
        {L"c:/", true, false, L""},
        {kBase + L"\\app\\..\\..\\..", true, false, L""},
        {L"tst\\guard\\rel", true, false, L""},
        {L"\\tst\\guard\\app", true, false, L""},
        {L"\\\\?\\C:\\tst\\guard\\app", true, false, L""},
        {kBase + L"\\empty", true, false, L""},
        {kBase + L"\\sizeonly", true, false, L""},
        {kBase + L"\\missing", true, false, L""},
        {kBase + L"\\app\\drivesweep.exe", true, false, L""},
        {testing::SpecialFolder(CSIDL_WINDOWS), true, false, L""},
        {programFiles, true, false, L""},
        {profile, true, false, L""},
        {L"C:\\users", true, false, L""},
        {temp, true, false, L""},
        {localAppData, false, false, L""},
    };
    for (const auto& c : cases) {
        std::wstring normalized = L"unchanged";
        const bool removable = IsRemovableFolder(c.path, c.requireProgram, &normalized);
        if (!CHECK(removable == c.removable) || !CHECK(normalized == c.normalized))
            std::printf("      %s (program %s): %s -> %s\n", testing::Narrow(c.path).c_str(),
                        c.requireProgram ? "required" : "not required", removable ? "removable" : "kept",
                        testing::Narrow(normalized).c_str());
    }

    // The same refused folders through the removal step: nothing is deleted
    // and each refusal is logged with the folder. Skipped when the guard
    // already failed above, so that a broken guard cannot empty the prefix.
    if (testing::Failures() > 0)
        return;
    SetUninstallLogSink(&CollectLog);
    for (const auto& c : cases) {
        if (c.removable || !c.requireProgram)
            continue;
        g_log.clear();
        RemoveInstallationFolder(c.path);
        if (!c.path.empty() && !CHECK(g_log.find(L"nothing removed") != std::wstring::npos))
            std::printf("      no log line for %s\n", testing::Narrow(c.path).c_str());
    }
    SetUninstallLogSink(nullptr);
    CHECK(testing::Exists(L"C:\\tst-canary.txt"));
    CHECK(testing::Exists(kBase + L"\\app\\sub"));
    CHECK(testing::Exists(kBase + L"\\empty\\keep.txt"));
    CHECK(testing::Exists(L"C:\\bin\\tst\\guard\\rel\\drivesweep.exe"));
    CHECK(testing::Exists(programFiles + L"\\drivesweep.exe"));
    CHECK(testing::Exists(profile + L"\\drivesweep.exe"));
    CHECK(testing::Exists(temp + L"\\abcdefghij.ytmp"));
    CHECK(testing::Exists(testing::SpecialFolder(CSIDL_WINDOWS) + L"\\win.ini"));

    // And the accepted one goes.
    RemoveInstallationFolder(kBase + L"\\app\\");
    CHECK(!testing::Exists(kBase + L"\\app"));

    DeleteFileW((programFiles + L"\\drivesweep.exe").c_str());
    DeleteFileW((profile + L"\\drivesweep.exe").c_str());
    DeleteFileW((temp + L"\\abcdefghij.ytmp").c_str());
    DeleteFileW(L"C:\\tst-canary.txt");
    testing::ClearTestFolder(kBase);
}

TEST_CASE(user_data_guard)
{
    const std::wstring userData = testing::SpecialFolder(CSIDL_LOCAL_APPDATA) + L"\\BriskoToolClient";
    testing::MakeFolders(userData + L"\\logs");
    testing::WriteFile(userData + L"\\logs\\a.log");
    RemoveUserDataFolder();
    CHECK(!testing::Exists(userData));
    CHECK(testing::Exists(testing::SpecialFolder(CSIDL_LOCAL_APPDATA)));
    RemoveUserDataFolder(); // missing: nothing to do
    CHECK(testing::Exists(testing::SpecialFolder(CSIDL_LOCAL_APPDATA)));
}

int main(int argc, char** argv)
{
    return testing::RunAll(argc, argv);
}
