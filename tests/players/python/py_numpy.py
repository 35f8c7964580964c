# Imports numpy (where installed) in its module body, inside the sandbox and its memory
# limit, and computes with it in a call.
import numpy

import zuviran

SQUARES = numpy.arange(10, dtype=numpy.int64) ** 2


def get_action(view, has_food, memory):
    return zuviran.PUT, int(SQUARES.sum() + numpy.dot(SQUARES, SQUARES) % 1000)
