#!/usr/bin/env bash
# Renders the main window on each of its pages (and the dialogs the shot
# list names) to PNG files at display scale 1.0 and 1.5:
#   build/screenshots/1.0/<name>.png, build/screenshots/1.5/<name>.png
# and the same for the Windows build, under Wine (offscreen, in a prefix of
# its own inside build-windows/), so that the two builds can be compared:
#   build/screenshots/windows/1.0/<name>.png, build/screenshots/windows/1.5/<name>.png
# and the uninstall window's three pages, in build/screenshots/uninstaller/.
# Extra arguments pick shots by name (and leave the uninstaller out).
# DRIVESWEEP_SHOTS_WINDOWS=0 leaves both Windows programs out.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
jobs=${DRIVESWEEP_JOBS:-2}

./scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target drivesweep_shots

out="$root/build/screenshots"
work="$out/scratch"
rm -rf "$work"
mkdir -p "$work/tmp" "$work/home" "$work/config"

# fixture TREE NAMED HOME BIN REG: the files the fixture rules find in TREE
# (the folder %TEMP%/drivesweep-shots, which the program calls NAMED), the
# rules and a move history of a few files (moved from folders under HOME)
# beside the program in BIN, and installed programs for the software scan as
# a registry export REG.
fixture() {
  local tree=$1 named=$2 home=$3 bin=$4 reg=$5
  rm -rf "$tree"
  mkdir -p "$tree"/{junk/cache,junk/logs,big/videos,big/backups,privacy/browser/Cache,privacy/chat/Cache,moved}
  head -c 300000 /dev/zero > "$tree/junk/cache/thumbs.tmp"
  head -c 120000 /dev/zero > "$tree/junk/logs/setup.log"
  mkdir -p "$tree"/junk/{update,update-logs,thumbs,installer}
  head -c 5400000 /dev/zero > "$tree/junk/update/kb5034441.cab"
  head -c 880000 /dev/zero > "$tree/junk/update/kb5031356.cab"
  head -c 230000 /dev/zero > "$tree/junk/update-logs/WindowsUpdate.log"
  head -c 64000 /dev/zero > "$tree/junk/update-logs/CBS.log"
  head -c 1500000 /dev/zero > "$tree/junk/thumbs/thumbcache_256.db"
  head -c 2100000 /dev/zero > "$tree/junk/installer/setup_x64_v3.2.1.exe"
  head -c 2400000 /dev/zero > "$tree/big/videos/holiday.mp4"
  head -c 1800000 /dev/zero > "$tree/big/backups/phone-backup.zip"
  head -c 64000 /dev/zero > "$tree/privacy/browser/Cache/data_1"
  head -c 48000 /dev/zero > "$tree/privacy/chat/Cache/img.dat"
  mkdir -p "$tree"/privacy/{browser/Cookies,browser/History,chat/WebCache,recent,jumplists}
  head -c 9000 /dev/zero > "$tree/privacy/browser/Cookies/Cookies"
  head -c 350000 /dev/zero > "$tree/privacy/browser/History/History"
  head -c 120000 /dev/zero > "$tree/privacy/chat/WebCache/f_000001"
  head -c 2000 /dev/zero > "$tree/privacy/recent/report.docx.lnk"
  head -c 26000 /dev/zero > "$tree/privacy/jumplists/5f7b5f1e01b83767.automaticDestinations-ms"
  cp "$root/tests/screenshots/path.json" "$bin/path.json"

  rec() { # name, type, time, original folder
    head -c 1000 /dev/zero > "$tree/moved/$1.$2"
    printf '{"dst":"%s","name":"%s","src":"%s","time":"%s","type":"%s"}' \
      "$named/moved/$1.$2" "$1" "$4/$1.$2" "$3" "$2"
  }
  {
    printf '{"dir":"%s","history":[' "$named/moved"
    rec "年会视频-2023-完整版" mp4 "2024-03-26 13:36" "$home/Videos"; printf ','
    rec "phone-backup" zip "2024-03-27 09:05" "$home/Documents/Backups"; printf ','
    rec "ubuntu-22.04-desktop-amd64" iso "2024-04-02 21:48" "$home/Downloads"; printf ','
    rec "设计稿(1)" psd "2024-04-10 10:12" "$home/Desktop/项目资料/客户A/第二期"
    printf ']}'
  } > "$bin/move_file.json"

  printf 'Windows Registry Editor Version 5.00\n' > "$reg"
  app() { # key, name, date, size in bytes
    mkdir -p "$tree/apps/$1"
    head -c "$4" /dev/zero > "$tree/apps/$1/$1.exe"
    printf '\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s]\n' "$1" >> "$reg"
    printf '"DisplayName"="%s"\n"InstallDate"="%s"\n"InstallLocation"="%s"\n"UninstallString"="%s"\n' \
      "$2" "$3" "$named/apps/$1" "$named/apps/$1/uninstall.exe" >> "$reg"
  }
  app notepad "Notepad++ 8.6" 20240312 4200000
  app wps "WPS Office" 20231105 9800000
  app wechat "微信" 20240120 7300000
  app player "PotPlayer" 20230818 2600000
  app zip "7-Zip 23.01 (x64)" 20230620 1800000
  app meeting "腾讯会议 - 远程会议、在线协作与屏幕共享的高清视频会议客户端（企业版）" 20240201 5200000
  app foxit "Foxit PDF Reader; 福昕阅读器" 20220915 3100000
  app dingtalk "钉钉" "" 6100000
  app music "网易云音乐" 20231212 3900000
  app sogou "搜狗输入法 13.5" 20240228 8800000
}

bin="$root/build/shots"
reg="$work/software.reg"
fixture "$work/tmp/drivesweep-shots" "$work/tmp/drivesweep-shots" "$work/home" "$bin" "$reg"

for scale in 1.0 1.5; do
  dpi=$(awk -v s="$scale" 'BEGIN { printf "%d", s * 96 }')
  if [ $# -eq 0 ]; then rm -f "$out/$scale"/*.png; fi
  DRIVESWEEP_REGISTRY="$reg" HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp" TEMP="$work/tmp" \
  QT_QPA_PLATFORM=offscreen QT_FONT_DPI="$dpi" DRIVESWEEP_SERVICE_URL="http://127.0.0.1:1" \
    "$bin/drivesweep_shots" "$out/$scale" "$@" >/dev/null 2>"$out/shots-$scale.log" || {
      cat "$out/shots-$scale.log" >&2
      echo "screenshots: failed at scale $scale" >&2
      exit 1
    }
  echo "screenshots: $(ls "$out/$scale"/*.png | wc -l) images at scale $scale in build/screenshots/$scale"
done

[ "${DRIVESWEEP_SHOTS_WINDOWS:-1}" = 0 ] && exit 0

# The uninstall window's three pages: a Win32 program, so always under Wine.
if [ $# -eq 0 ]; then
  mkdir -p "$out/uninstaller"
  rm -f "$out/uninstaller"/*.png
  ./scripts/screenshots-uninstaller.sh | while IFS= read -r png; do
    case $png in *.png) cp -f "$png" "$out/uninstaller/" ;; esac
  done
  echo "screenshots: $(ls "$out/uninstaller"/*.png | wc -l) images of the uninstall window in build/screenshots/uninstaller"
fi

# The Windows build, in a Wine prefix of its own (cmake/windows-wine-run.sh
# seals it off from this machine and gives it fonts), on the windows platform
# plugin as on a user's PC (Wine's fonts and font substitution; the offscreen
# plugin would render from bare font files), each run on an Xvfb server of
# its own. The display scale is Wine's DPI setting.
DRIVESWEEP_QT5_MINGW=$("$root/scripts/qt5-mingw-sdk.sh" | tail -n1)
export DRIVESWEEP_QT5_MINGW
cmake --preset windows -DDRIVESWEEP_QT5_MINGW="$DRIVESWEEP_QT5_MINGW" >/dev/null
cmake --build --preset windows -j "$jobs" --target drivesweep_shots
runner="$root/cmake/windows-wine-run.sh"
state="$root/build-windows/wine-shots"
prefix=$("$runner" --prefix "$state")
user=$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public -printf '%f\n' | head -n1)
wbin="$root/build-windows/shots"
wreg="$prefix/drive_c/shots-software.reg"
fixture "$prefix/drive_c/users/$user/Temp/drivesweep-shots" "C:/users/$user/Temp/drivesweep-shots" \
  "C:/users/$user" "$wbin" "$work/software-windows.reg"
# reg.exe reads an export as UTF-16.
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$work/software-windows.reg"; } > "$wreg"
"$runner" --wine "$state" reg import 'C:\shots-software.reg' /reg:64 >/dev/null 2>&1

unset DISPLAY
for scale in 1.0 1.5; do
  dpi=$(awk -v s="$scale" 'BEGIN { printf "%d", s * 96 }')
  "$runner" --wine "$state" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    >/dev/null 2>&1
  shots="$prefix/drive_c/shots/$scale"
  rm -rf "$shots"
  WINEQT_QPA_PLATFORM=windows DRIVESWEEP_SERVICE_URL="http://127.0.0.1:1" \
    "$runner" "$state" "$wbin/drivesweep_shots.exe" "C:\\shots\\$scale" "$@" \
    >"$out/shots-windows-$scale.log" 2>&1 || {
      cat "$out/shots-windows-$scale.log" >&2
      echo "screenshots: the Windows build failed at scale $scale" >&2
      exit 1
    }
  mkdir -p "$out/windows/$scale"
  if [ $# -eq 0 ]; then rm -f "$out/windows/$scale"/*.png; fi
  cp -f "$shots"/*.png "$out/windows/$scale/"
  echo "screenshots: $(ls "$out/windows/$scale"/*.png | wc -l) images of the Windows build at scale $scale in build/screenshots/windows/$scale"
done
