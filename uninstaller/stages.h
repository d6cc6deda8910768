#pragma once

#include <string>

// Runs the uninstaller for `commandLine` and returns the process exit code.
// Without a quoted "--path=" argument it is the first stage: copy the
// program into the temporary folder, start the copy with the installation
// folder, and return. With it, the second stage shows the uninstall window.
int UninstallerMain(const wchar_t* commandLine);

// First stage; returns 0 whatever happened.
int RunFirstStage();
// The command line the first stage starts the temporary copy with.
std::wstring SecondStageCommandLine(const std::wstring& copyPath, const std::wstring& installationFolder);
// Extracts the folder of a quoted "--path=" argument; false when the command
// line has none or it has no closing quote.
bool ParseInstallationFolder(const wchar_t* commandLine, std::wstring& folder);
// A temporary file name: 10 random characters and ".ytmp".
std::wstring RandomCopyName();
