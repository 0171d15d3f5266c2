#!/usr/bin/env python3
"""Reads the saved-connection grid of the declarative skin off the screen, for
the scripts that click at its places. Prints shell assignments:

    gx, gy        the first cell's top left: the middle of the first row of
                  the screen that is white for most of a cell's width, less
                  half a cell, and the last white row down from there, less
                  the white top of a cell (the keyboard's frame around a cell
                  changes neither)
    pager_y       the row through the middle of the pager's arrows and dots
    left_arrow    x of the pager's left arrow, right_arrow of its right one
    page          the grid page whose dot is lit (0 first), -1 for none
    cells         a checksum of the page's cells as drawn (the two rows of
                  cells from gx, gy, the pager left out)

While the pages slide, the first cell found is a moving one; as the slide
begins, the page's dot is already lit over the cells of the page before.

Nothing is printed when no cell is on the screen.

    grid_screen.py SCREEN.ppm      (import -window root -depth 8 SCREEN.ppm)

The screenshot comes in a file: a pipe into an interpreter started through a
shim may be read a byte at a time by the shim's shell.
"""
import sys
import zlib

CELL_WIDTH = 280
WHITE_TOP = 20  # the cell's gradient is white down to 0.4 of its 50 pixels
PAGE_WIDTH = 2 * CELL_WIDTH + 13
PAGER_BELOW_CELL_TOP = 134  # two rows of cells, 13 apart, 13 more and half the pager
CELLS_HEIGHT = 2 * 50 + 13
WHITE = b"\xff\xff\xff"


def main():
    with open(sys.argv[1], "rb") as screen:
        data = screen.read()
    _, size, _, pixels = data.split(b"\n", 3)
    width, height = map(int, size.split())

    def row(y):
        return pixels[y * width * 3:(y + 1) * width * 3]

    def white_runs(y):
        """The runs of white at least 250 pixels long in the row, as (start, end)."""
        line, runs, at = row(y), [], 0
        while True:
            at = line.find(WHITE * 250, at)
            if at < 0:
                return runs
            if at % 3:
                at += 1
                continue
            end = at
            while line[end:end + 3] == WHITE:
                end += 3
            runs.append((at // 3, end // 3))
            at = end

    # The keyboard's frame may hide the first cell's top rows: the leftmost
    # run in the first few rows with any is the first cell's.
    first = next((y for y in range(height) if white_runs(y)), None)
    if first is None:
        return
    (start, end), y = min((run, y) for y in range(first, min(first + 5, height)) for run in white_runs(y))
    middle = (start + end) // 2
    gx = middle - CELL_WIDTH // 2
    while y + 1 < height and row(y + 1)[3 * middle:3 * middle + 3] == WHITE:
        y += 1
    gy = y + 1 - WHITE_TOP
    pager_y = gy + PAGER_BELOW_CELL_TOP
    line = row(pager_y)
    rgb = [tuple(line[3 * x:3 * x + 3]) for x in range(gx, gx + PAGE_WIDTH)]
    dark = [gx + i for i, (r, g, b) in enumerate(rgb) if r + g + b < 450]
    lit = [gx + i for i, (r, g, b) in enumerate(rgb) if b > r + 40]
    if not dark:
        return
    left, right = dark[0], dark[-1]
    # The dots follow the left arrow 11 apart, the first one 20 from its tip.
    page = round((sum(lit) / len(lit) - left - 20) / 11) if lit else -1
    cells = 0
    for y in range(max(gy, 0), min(gy + CELLS_HEIGHT, height)):
        cells = zlib.crc32(row(y)[3 * max(gx, 0):3 * (gx + PAGE_WIDTH)], cells)
    print("gx=%d gy=%d pager_y=%d left_arrow=%d right_arrow=%d page=%d cells=%d"
          % (gx, gy, pager_y, left + 3, right - 3, page, cells))


main()
