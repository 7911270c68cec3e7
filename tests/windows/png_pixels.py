"""A PNG's pixels as 8-bit RGBA, decoded by ImageMagick: an oracle independent of the build's own decoder
(icons/png_to_cpp.py), which made the pixels the program carries."""

import subprocess


def png_rgba(png):
    """(width, height, RGBA bytes) of a PNG file's contents."""
    size = subprocess.run(["identify", "-format", "%w %h", "png:-"], input=png, stdout=subprocess.PIPE,
                          check=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    rgba = subprocess.run(["convert", "png:-", "-depth", "8", "rgba:-"], input=png, stdout=subprocess.PIPE,
                          check=True).stdout
    if len(rgba) != width * height * 4:
        raise ValueError("ImageMagick gave %d bytes for %d x %d pixels" % (len(rgba), width, height))
    return width, height, rgba
