#!/usr/bin/env bash
# Renders the main window on each of its pages (and the dialogs the shot
# list names) to PNG files at display scale 1.0 and 1.5:
#   build/screenshots/1.0/<name>.png, build/screenshots/1.5/<name>.png
# Extra arguments pick shots by name.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)

./scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "${DRIVESWEEP_JOBS:-2}" --target drivesweep_shots

bin="$root/build/shots"
out="$root/build/screenshots"
work="$out/work"
rm -rf "$work"
mkdir -p "$work/tmp" "$work/home" "$work/config"

# A small tree for the fixture rules to find, under the folder %TEMP% names.
fixture="$work/tmp/drivesweep-shots"
mkdir -p "$fixture"/{junk/cache,junk/logs,big/videos,big/backups,privacy/browser/Cache,privacy/chat/Cache}
head -c 300000 /dev/zero > "$fixture/junk/cache/thumbs.tmp"
head -c 120000 /dev/zero > "$fixture/junk/logs/setup.log"
head -c 2400000 /dev/zero > "$fixture/big/videos/holiday.mp4"
head -c 1800000 /dev/zero > "$fixture/big/backups/phone-backup.zip"
head -c 64000 /dev/zero > "$fixture/privacy/browser/Cache/data_1"
head -c 48000 /dev/zero > "$fixture/privacy/chat/Cache/img.dat"
cp "$root/tests/screenshots/path.json" "$bin/path.json"

# A move history of a few files, for the history dialog.
moved="$fixture/moved"
mkdir -p "$moved"
rec() { # name, type, time, original folder
  head -c 1000 /dev/zero > "$moved/$1.$2"
  printf '{"dst":"%s","name":"%s","src":"%s","time":"%s","type":"%s"}' \
    "$moved/$1.$2" "$1" "$4/$1.$2" "$3" "$2"
}
{
  printf '{"dir":"%s","history":[' "$moved"
  rec "年会视频-2023-完整版" mp4 "2024-03-26 13:36" "$work/home/Videos"; printf ','
  rec "phone-backup" zip "2024-03-27 09:05" "$work/home/Documents/Backups"; printf ','
  rec "ubuntu-22.04-desktop-amd64" iso "2024-04-02 21:48" "$work/home/Downloads"; printf ','
  rec "设计稿(1)" psd "2024-04-10 10:12" "$work/home/Desktop/项目资料/客户A/第二期"
  printf ']}'
} > "$bin/move_file.json"

# Installed programs for the software scan, as a registry export.
reg="$work/software.reg"
printf 'Windows Registry Editor Version 5.00\n' > "$reg"
app() { # key, name, date, size in bytes
  mkdir -p "$fixture/apps/$1"
  head -c "$4" /dev/zero > "$fixture/apps/$1/$1.exe"
  printf '\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s]\n' "$1" >> "$reg"
  printf '"DisplayName"="%s"\n"InstallDate"="%s"\n"InstallLocation"="%s"\n"UninstallString"="%s"\n' \
    "$2" "$3" "$fixture/apps/$1" "$fixture/apps/$1/uninstall.exe" >> "$reg"
}
app notepad "Notepad++ 8.6" 20240312 4200000
app wps "WPS Office" 20231105 9800000
app wechat "微信" 20240120 7300000
app player "PotPlayer" 20230818 2600000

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
