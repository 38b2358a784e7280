#!/bin/sh
# Writes the seed files of fuzz_pdffont into the folder given (tests/fuzz/seeds/pdffont): small
# subsets, made by hb-subset, of installed fonts with CFF outlines (name-keyed Inconsolata and
# C059, CID-keyed Noto Sans CJK SC) and with TrueType outlines (DejaVu Sans, a collection face of
# WenQuanYi Zen Hei), each holding the characters the fuzz target shows.
set -eu
out=${1:?usage: make_pdffont_seeds.sh FOLDER}
mkdir -p "$out"
text='Hxé€Жǻ你好 AB'
subset() { hb-subset "$1" --face-index="$2" --text="$text" --output-file="$out/$3"; }
subset /usr/share/fonts/truetype/inconsolata/Inconsolata.otf 0 inconsolata.otf
subset /usr/share/fonts/opentype/urw-base35/C059-Roman.otf 0 c059.otf
subset /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc 2 noto-sans-cjk-sc.otf
subset /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 0 dejavu-sans.ttf
subset /usr/share/fonts/truetype/wqy/wqy-zenhei.ttc 0 wqy-zenhei.ttf
