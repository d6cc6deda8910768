; Installer of BriskoC盘清理 (drivesweep for Windows), built with makensis:
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.2.3.4 -DBIN=<folder of drivesweep.exe>
;            -DUNINSTALLER=<uninstaller.exe> -DICON=<drivesweep.ico>
;            -DOUTFILE=<drivesweep-setup.exe> drivesweep.nsi
;
; BIN holds drivesweep.exe with its DLLs, plugin folders and path.json, as the
; Windows build lays them out. The installation is the one the product's
; uninstaller removes: a 32-bit installer, so on 64-bit Windows its keys under
; HKLM\SOFTWARE land in the 32-bit view (Wow6432Node), where the 32-bit
; uninstaller looks for them. "/S" installs silently.

Unicode true
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "FileFunc.nsh"
!include "LogicLib.nsh"

!ifndef VERSION | BIN | UNINSTALLER | ICON | OUTFILE
  !error "define VERSION, BIN, UNINSTALLER, ICON and OUTFILE"
!endif

!define PRODUCT_NAME "BriskoC盘清理"
!define PRODUCT_KEY "BriskoToolMopwise"
!define PUBLISHER "BriskoTool"
!define CLIENT_FOLDER "BriskoToolClient"
!define UNINSTALL_KEY "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT_KEY}"
; Read by the cleaner's start-up report and the uninstaller's report.
!define SETTINGS_KEY "SOFTWARE\BriskoTool\Mopwise"

Name "${PRODUCT_NAME}"
Caption "${PRODUCT_NAME} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
BrandingText "${PRODUCT_NAME} ${VERSION}"
InstallDir "$PROGRAMFILES\${CLIENT_FOLDER}"
; An update goes where the product already is.
InstallDirRegKey HKLM "SOFTWARE\${PRODUCT_KEY}" "InstallPath"
ShowInstDetails nevershow

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT_NAME} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "© ${PUBLISHER}"

LoadLanguageFile "${NSISDIR}\Contrib\Language files\SimpChinese.nlf"

Page directory
Page instfiles

; $R0 := the digits right after the first "_" of the installer's own file
; name ("drivesweep-setup_1024.exe" gives 1024), at most nine of them; empty
; when there are none.
Function ChannelOfFileName
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  StrCpy $R0 ""
  StrLen $R2 $EXEFILE
  StrCpy $R1 0
  StrCpy $R3 ""
  ${DoUntil} $R3 == "_"
    ${If} $R1 >= $R2
      Goto channel_done
    ${EndIf}
    StrCpy $R3 $EXEFILE 1 $R1
    IntOp $R1 $R1 + 1
  ${Loop}
  ${DoWhile} $R1 < $R2
    StrCpy $R3 $EXEFILE 1 $R1
    StrCpy $R4 0
    ${Do}
      StrCpy $R5 "0123456789" 1 $R4
      ${IfThen} $R5 == $R3 ${|} ${ExitDo} ${|}
      IntOp $R4 $R4 + 1
    ${LoopUntil} $R4 >= 10
    ${IfThen} $R4 >= 10 ${|} ${ExitDo} ${|}
    StrCpy $R0 "$R0$R3"
    IntOp $R1 $R1 + 1
    StrLen $R4 $R0
    ${IfThen} $R4 >= 9 ${|} ${ExitDo} ${|}
  ${Loop}
  channel_done:
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
FunctionEnd

; A running cleaner keeps its files from being replaced: ask the user to
; close it, or (silent, or "cancel") stop with nothing changed.
Function CloseRunningCleaner
  ${IfNot} ${FileExists} "$INSTDIR\drivesweep.exe"
    Return
  ${EndIf}
  check_running:
  ClearErrors
  FileOpen $0 "$INSTDIR\drivesweep.exe" a
  ${IfNot} ${Errors}
    FileClose $0
    Return
  ${EndIf}
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT_NAME}正在运行，请先关闭它，然后点击“重试”。" \
    /SD IDCANCEL IDRETRY check_running
  SetErrorLevel 3
  Quit
FunctionEnd

Section "Install"
  Call CloseRunningCleaner
  SetOverwrite on
  SetOutPath "$INSTDIR"
  File "${BIN}\drivesweep.exe"
  File "${BIN}\*.dll"
  File "${BIN}\path.json"
  File "/oname=uninstaller.exe" "${UNINSTALLER}"
  SetOutPath "$INSTDIR\platforms"
  File "${BIN}\platforms\*.dll"
  SetOutPath "$INSTDIR\imageformats"
  File "${BIN}\imageformats\*.dll"
  SetOutPath "$INSTDIR\styles"
  File "${BIN}\styles\*.dll"
  SetOutPath "$INSTDIR"

  WriteRegStr HKLM "SOFTWARE\${PRODUCT_KEY}" "InstallPath" "$INSTDIR"
  WriteRegStr HKLM "SOFTWARE\${PRODUCT_KEY}" "Version" "${VERSION}"
  WriteRegStr HKCU "SOFTWARE\${PRODUCT_KEY}" "InstallPath" "$INSTDIR"
  WriteRegStr HKCU "SOFTWARE\${PRODUCT_KEY}" "Version" "${VERSION}"

  ${GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
  ${GetSize} "$INSTDIR" "/S=0K" $7 $8 $9
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstaller.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\drivesweep.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallDate" "$2$1$0"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $7
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  Call ChannelOfFileName
  ${If} $R0 != ""
    IntOp $R0 $R0 + 0
    ${If} $R0 != 0
      WriteRegDWORD HKCU "${SETTINGS_KEY}" "UnionIdSetup" $R0
    ${EndIf}
  ${EndIf}

  ; The desktop shortcut is the user's; the Start menu folder is everyone's,
  ; as the uninstaller expects them.
  SetShellVarContext current
  CreateShortCut "$DESKTOP\${PRODUCT_NAME}.lnk" "$INSTDIR\drivesweep.exe" "" "$INSTDIR\drivesweep.exe" 0
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\${CLIENT_FOLDER}"
  CreateShortCut "$SMPROGRAMS\${CLIENT_FOLDER}\${PRODUCT_NAME}.lnk" "$INSTDIR\drivesweep.exe" "" "$INSTDIR\drivesweep.exe" 0
  CreateShortCut "$SMPROGRAMS\${CLIENT_FOLDER}\卸载${PRODUCT_NAME}.lnk" "$INSTDIR\uninstaller.exe"
SectionEnd
