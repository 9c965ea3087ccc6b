#!/usr/bin/python3
# Decodes each GIF named on the command line with Pillow and writes, for each in turn, a line
# "WIDTH HEIGHT" and then the picture's colours as WIDTH x HEIGHT red, green, blue bytes, row by
# row. A file Pillow cannot read gives the line "ERROR <reason>".
import sys

from PIL import Image

out = sys.stdout.buffer
for path in sys.argv[1:]:
    try:
        with Image.open(path) as im:
            im.load()
            rgb = im.convert("RGB")
            out.write(b"%d %d\n" % rgb.size)
            out.write(rgb.tobytes())
    except Exception as e:  # every failure is a finding for the test to print
        out.write(("ERROR %s\n" % str(e).replace("\n", " ")).encode())
out.flush()
