#!/usr/bin/env bash
# Renders the images and animations of drivesweep from their SVG sources.
#
#   scripts/render-art.sh                 render everything into resources/images
#   scripts/render-art.sh --preview DIR   also write review sheets into DIR: the
#                                         images at 1x and at the views' 1.5x, and
#                                         every frame of each animation
#
# Sources: resources/art/manifest.txt lists every still image (output, SVG
# source, size in pixels, optional style sheet for colour variants);
# resources/art/anim/frames.py writes the frames of the GIF animations.
# Needs rsvg-convert (librsvg2-bin), ImageMagick and python3. The rendered files
# are committed, so a normal build never runs this.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
res=$root/resources
art=$res/art
out=$res/images

preview=""
while [ $# -gt 0 ]; do
  case "$1" in
    --preview) preview=${2:?--preview needs a folder}; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "render-art: unknown argument $1" >&2; exit 2 ;;
  esac
done

for tool in rsvg-convert convert identify montage python3; do
  command -v "$tool" >/dev/null || { echo "render-art: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rendered=()

# --- still images -----------------------------------------------------------
while read -r dest src w h css; do
  case "$dest" in ''|'#'*) continue ;; esac
  mkdir -p "$(dirname "$out/$dest")"
  args=(-w "$w" -h "$h")
  if [ -n "${css:-}" ]; then args+=(-s "$art/$css"); fi
  rsvg-convert "${args[@]}" "$art/$src" -o "$work/still.png"
  # Drop time stamps and other chunks so re-rendering gives identical files.
  convert "$work/still.png" -strip -define png:exclude-chunks=date,time "PNG32:$out/$dest"
  rendered+=("images/$dest")
done < "$art/manifest.txt"

# --- animations -------------------------------------------------------------
# frames.py writes <name>/fNNN.svg per animation and one line
# "<name> <width> <height> <delay in 1/100 s>" per animation to stdout.
# GIF has one-bit transparency: each frame is blended onto white (the page
# colour behind every animation) and only pixels that are (almost) fully
# transparent stay transparent, so edges stay smooth on the white pages.
python3 "$art/anim/frames.py" "$work/anim" > "$work/anim.txt"
while read -r name w h delay; do
  frames=()
  for svg in "$work/anim/$name"/f*.svg; do
    png=${svg%.svg}.png
    rsvg-convert -w "$w" -h "$h" "$svg" -o "$png.raw.png"
    convert "$png.raw.png" \
      \( +clone -background white -alpha remove -alpha off \) \
      \( -clone 0 -alpha extract -threshold 6% \) \
      -delete 0 -alpha off -compose CopyOpacity -composite "$png"
    frames+=("$png")
  done
  mkdir -p "$out/resource"
  convert -delay "$delay" -dispose Background -loop 0 "${frames[@]}" \
    +dither -layers RemoveDups "$out/resource/$name.gif"
  rendered+=("images/resource/$name.gif")
done < "$work/anim.txt"

# --- Windows icon -----------------------------------------------------------
# The program's and the installer's icon: the product mark at the sizes the
# shell asks for.
sizes=()
for size in 16 24 32 48 256; do
  rsvg-convert -w "$size" -h "$size" "$art/icons/logo.svg" -o "$work/ico-$size.raw.png"
  convert "$work/ico-$size.raw.png" -strip "PNG32:$work/ico-$size.png"
  sizes+=("$work/ico-$size.png")
done
mkdir -p "$res/windows"
convert "${sizes[@]}" "$res/windows/drivesweep.ico"

# --- resource file check ----------------------------------------------------
qrc=$res/drivesweep.qrc
status=0
for f in "${rendered[@]}"; do
  grep -q "<file>$f</file>" "$qrc" || { echo "render-art: $f is not listed in drivesweep.qrc" >&2; status=1; }
done
while read -r f; do
  [ -e "$res/$f" ] || { echo "render-art: drivesweep.qrc lists $f, which does not exist" >&2; status=1; }
done < <(sed -n 's:.*<file>\(.*\)</file>.*:\1:p' "$qrc")

# --- review sheets ----------------------------------------------------------
if [ -n "$preview" ]; then
  mkdir -p "$preview"
  # Small images magnified (x4 and the views' 1.5 nearest-neighbour scaling
  # magnified x4), large ones at their own size, each on a light page.
  small=(); small15=(); large=()
  for f in "${rendered[@]}"; do
    case "$f" in *.png) ;; *) continue ;; esac
    w=$(identify -format '%w' "$res/$f")
    name=$(basename "$f")
    if [ "$w" -le 90 ]; then
      convert "$res/$f" -filter point -resize 400% -set label "$name" "$work/s-$name.png"
      convert "$res/$f" -filter point -resize 150% -resize 400% -set label "$name" "$work/t-$name.png"
      small+=("$work/s-$name.png"); small15+=("$work/t-$name.png")
    else
      convert "$res/$f" -set label "$name" "$work/l-$name.png"
      large+=("$work/l-$name.png")
    fi
  done
  montage -font DejaVu-Sans -pointsize 11 -background '#F4F6FA' "${small[@]}" \
    -geometry '360x220>+6+6' -tile 8x "$preview/sheet-small-x4.png"
  montage -font DejaVu-Sans -pointsize 11 -background '#F4F6FA' "${small15[@]}" \
    -geometry '520x300>+6+6' -tile 8x "$preview/sheet-small-1.5x-x4.png"
  montage -font DejaVu-Sans -pointsize 11 -background '#F4F6FA' "${large[@]}" \
    -geometry '+8+8' -tile 3x "$preview/sheet-large.png"
  # Every frame of each animation, on a grey page so that the matte shows.
  for g in "$out"/resource/*.gif; do
    montage -background '#D8DCE4' "$g" -coalesce -geometry '+4+4' -tile 8x \
      "$preview/$(basename "$g" .gif)-frames.png"
  done
  echo "render-art: review sheets in $preview"
fi

echo "render-art: ${#rendered[@]} files in resources/images"
exit $status
