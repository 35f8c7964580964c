# Walks its ants about, picks up food and leaves smells, and fails now and then in the
# middle of its hill's turn: an exception after it has written the ant's memory, an answer
# of the wrong type, a note that raises. Which calls fail depends on the ant's memory and
# view only, so the same game fails the same calls.
import struct

import zuviran

MOVES = (zuviran.MOVE_UP, zuviran.MOVE_LEFT, zuviran.MOVE_DOWN, zuviran.MOVE_RIGHT)


def get_action(view, has_food, memory):
    (calls,) = struct.unpack_from("<I", memory, 0)
    calls += 1
    struct.pack_into("<I", memory, 0, calls)
    if calls % 7 == 3:
        raise ZeroDivisionError("шаг %d" % calls)
    if calls % 11 == 5:
        return True
    if view[0, 0].food and not has_food and not view[0, 0].own_hill:
        return zuviran.GET
    turn = calls // 3 + sum(view[dx, 0].smell & 3 for dx in (-1, 0, 1))
    return MOVES[turn % 4], calls


def get_note(view, has_food, memory, action):
    (calls,) = struct.unpack_from("<I", memory, 0)
    if calls % 5 == 0:
        raise ValueError("без заметки")
    return "шаг %d" % calls
