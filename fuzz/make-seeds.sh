#!/usr/bin/env bash
# Writes the seed corpus of the fuzz targets into fuzz/corpus/ from the 0BSD sample files:
# sound and damaged libraries for fuzz_libreader, operation scripts for fuzz_input_buffer
# (byte 0: buffer size - 1, bit 6 caller storage; bytes 1-2: file length; the file; then
# operations of three bytes: opcode, two arguments), sound and damaged slides for fuzz_slide,
# gzip data for fuzz_gzip (gzip itself compresses the samples), and hostsim's answers scripts
# (those of the project, and a few of every kind, good and bad) for fuzz_answers. Run it again
# after changing any of them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
ex=$here/../examples
lib=$here/corpus/libreader
ops=$here/corpus/input_buffer
sld=$here/corpus/slide
gz=$here/corpus/gzip
ans=$here/corpus/answers
rm -rf "$lib" "$ops" "$sld" "$gz" "$ans"
mkdir -p "$lib" "$ops" "$sld" "$gz" "$ans"

header() { printf 'AutoCAD Slide Library 1.0\r\n\x1a\0\0\0\0'; }
zeros() { head -c "$1" /dev/zero; }
# patch FILE OFFSET HEXBYTES: overwrite bytes in place
patch() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

cp "$ex/velisp-mylib.slb" "$lib/sound-two-members"
{ header; zeros 36; } > "$lib/empty-68"
head -c 100 "$ex/velisp-mylib.slb" > "$lib/cut-in-directory"
head -c 200 "$ex/velisp-mylib.slb" > "$lib/cut-in-first-member"
cp "$ex/velisp-mylib.slb" "$lib/no-terminator"; patch "$lib/no-terminator" 104 'X'
cp "$ex/velisp-mylib.slb" "$lib/offsets-swapped"
patch "$lib/offsets-swapped" 64 '\xd1\x00\x00\x00'; patch "$lib/offsets-swapped" 100 '\x8c\x00\x00\x00'
cp "$ex/velisp-mylib.slb" "$lib/offset-beyond-end"; patch "$lib/offset-beyond-end" 100 '\xff\xff\x00\x00'
cp "$ex/velisp-mylib.slb" "$lib/offset-negative"; patch "$lib/offset-negative" 100 '\x00\x00\x00\x80'
{ header; printf 'BLOCK'; zeros 27; printf '\x68\0\0\0'; zeros 36
  printf '%b' '\x05\0\0\0\xf8\xf8\xf9\xf9'; printf 'gzip!'; } > "$lib/block-one-member"

# Operation scripts.
{ printf '\x03\x0a\x00'; printf '0123456789'
  printf '%b' '\x01\x1a\x00' '\x07\x07\x00' '\x04\x02\x00' '\x05\x03\x00' '\x06\x00\x00' '\x00\x00\x00'
  printf '%b' '\x08\x00\x00' '\x09\x00\x00' '\x04\x04\x00' '\x05\x04\x00' '\x00\x00\x00'; } > "$ops/small-buffer"
{ printf '\x47\x1b\x00'; printf 'line one\nAB two\nA\nlast line'
  printf '%b' '\x03\x05\x00' '\x03\x05\x00' '\x03\x10\x02' '\x03\x10\x03' '\x03\x10\x01' '\x03\x10\x00'
  printf '%b' '\x07\x03\x00' '\x06\x00\x00' '\x03\x04\x02'; } > "$ops/lines-caller-storage"
{ printf '\x07\x00\x00'
  for op in 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d; do printf "\\x$op\\x05\\x01"; done; } > "$ops/empty-file"
{ printf '\x3f\x31\x01'; head -c 305 "$ex/velisp-slide_dn.sld"
  printf '%b' '\x0c\xfa\x00' '\x07\x20\x00' '\x0d\x96\x00' '\x0b\x40\x00' '\x0c\xff\x01' '\x0a\x00\x00'
  printf '%b' '\x04\x3f\x00' '\x05\x40\x00' '\x01\xff\x00' '\x08\x00\x00'; } > "$ops/slide-bulk"
# Blocks that reach past the end of the data, with bytes read after them.
{ printf '\x03\x0a\x00'; printf 'abcdefghij'
  printf '%b' '\x07\x08\x00' '\x04\x04\x00' '\x00\x00\x00' '\x06\x00\x00' '\x00\x00\x00'
  printf '%b' '\x07\x08\x00' '\x05\x04\x00' '\x06\x00\x00' '\x00\x00\x00' '\x08\x00\x00'; } > "$ops/past-the-end"
# Slides: the samples whole, the two members of the sample library, and damaged ones.
for f in dn kss kz; do cp "$ex/velisp-slide_$f.sld" "$sld/slide-$f"; done
dd if="$ex/velisp-mylib.slb" of="$sld/library-slide1" bs=1 skip=140 count=69 status=none
dd if="$ex/velisp-mylib.slb" of="$sld/library-slide2" bs=1 skip=209 count=129 status=none
head -c 100 "$ex/velisp-slide_kz.sld" > "$sld/cut-in-records"
head -c 25 "$ex/velisp-slide_kz.sld" > "$sld/cut-in-header"
{ cat "$ex/velisp-slide_dn.sld"; printf 'xx'; } > "$sld/bytes-after-the-end"
cp "$ex/velisp-slide_dn.sld" "$sld/unknown-record"; patch "$sld/unknown-record" 44 '\x85'
# Level 1, most significant byte first: aspect 1.5 as a big-endian double, a colour, a vector,
# an offset vector, a common-endpoint vector, a solid triangle and the end.
{ printf 'AutoCAD Slide\r\n\x1a\0\x56\x01\x00\x63\x00\x4f'
  printf '\x3f\xf8\0\0\0\0\0\0\x00\x02\0'
  printf '\xff\x03\x00\x0a\x00\x14\x00\x1e\x00\x28\xfb\x05\x01\xf6\x02\xfe\x04\xfc'
  printf '\xfd\x00\x00\x03\xff\xff\xfd\x00\x00\x05\x00\x05\xfd\x00\x00\x0f\x00\x05'
  printf '\xfd\x00\x00\x0a\x00\x0f\xfd\x00\x00\x00\xff\xff\xfc\x00'; } > "$sld/level1-big-endian"

# Gzip data, as blklibadd stores it: a drawing, a slide, an empty file, two members one after
# the other, and damaged forms.
gzip -n -9 -c "$ex/valve.dxs" > "$gz/drawing"
gzip -n -1 -c "$ex/velisp-slide_kss.sld" > "$gz/binary"
printf '' | gzip -n -c > "$gz/empty"
cat "$gz/drawing" "$gz/binary" > "$gz/two-members"
{ cat "$gz/drawing"; printf 'junk'; } > "$gz/bytes-after-the-end"
head -c 40 "$gz/binary" > "$gz/cut-short"
cp "$gz/drawing" "$gz/bad-crc"; patch "$gz/bad-crc" "$(( $(stat -c %s "$gz/drawing") - 6 ))" '\x55'

# Answers scripts: the project's own (the icon arrows, and those the demo writes), then one of
# every kind with comments, CR LF line ends and blanks, and refused ones.
cp "$here/../plugins/uml/icon_arrow.answers" "$ans/icon-arrow"
for script in "$ex"/demo.d/*.sh; do
  awk -v out="$ans/demo-$(basename "$script" .sh)" \
    '/<<.ANSWERS.$/ { n++; on = 1; next } /^ANSWERS$/ { on = 0 } on { print > (out "-" n) }' "$script"
done
printf '# every kind\npoint 1,2\ndrag -3.5,4e2,0\nint -2147483648\ndouble 0x1p3 # hex\nstring  two  blanks  \nkword Vertical\nentity last\nentity 7\npick SLIDE1\ndefault\ncancel # gone\n' > "$ans/every-kind"
printf 'string a b\t \r\n  \t# comment\r\n\r\nint 5\r\nstring\n' > "$ans/crlf-and-blanks"
printf 'int 1\ndouble nan\n' > "$ans/nan"
printf 'point 1,inf\n' > "$ans/infinite-point"
printf 'int 2147483648\n' > "$ans/int-too-large"
printf 'point 1,2,3,4\n' > "$ans/four-coordinates"
printf 'kword\n' > "$ans/kword-without-word"
printf 'integer 1\n' > "$ans/unknown-kind"
printf 'double 1\0002\n' > "$ans/nul-in-number"
printf 'string\r \nstring\r\r\n' > "$ans/carriage-return-in-the-line"
printf 'point @1,2\npoint @ -3 , 4 ,5\npoint @2.5<90\npoint @1<-1e3\n' > "$ans/relative-and-polar"
printf 'point @1<2<3\n' > "$ans/polar-malformed"
printf 'drag @1,2\n' > "$ans/relative-drag"
printf 'point 1e15,-1e15\ndouble 1e300\n' > "$ans/beyond-the-limit"
ls "$lib" "$ops" "$sld" "$gz" "$ans"
