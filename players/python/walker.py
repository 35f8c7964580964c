"""Walker: the baseline player. Each ant wanders at random, picks up any food it stands
on (except on its own hill) and puts it down again at random, or on its own hill when it
happens to pass there. The same algorithm as the C sample walker.c, with the same
memory: a game of it plays exactly as the same game of walker.so.

The example shows the two things every player needs:
  - all state lives in the ant's 32 bytes of memory (one loaded module may serve several
    seats in one game, so globals would mix their ants up);
  - randomness comes from a generator kept in that memory and seeded from what the ant
    sees, never from the clock, so the same game always plays the same way.
"""
import struct

import zuviran

# Newborn ants all stand on the hill with nearly the same view, so each one also reads
# and rewrites a mark on the hill's cell, different for every birth, that goes into the
# next newborn's seed.
BIRTH_MARK_TAG = 0x3A1
MASK32 = 0xFFFFFFFF
MOVES = ((zuviran.MOVE_UP, 0, -1), (zuviran.MOVE_LEFT, -1, 0), (zuviran.MOVE_DOWN, 0, 1),
         (zuviran.MOVE_RIGHT, 1, 0))
# The bytes of a cell the C header gives meaning to, as walker.c hashes them.
CELL_BYTES = struct.Struct("<ii6B")


def next_random(state):
    """xorshift32: the next state, which is also the number drawn."""
    state ^= (state << 13) & MASK32
    state ^= state >> 17
    state ^= (state << 5) & MASK32
    return state


def hash_view(view):
    """FNV-1a over the meaningful bytes of every cell."""
    value = 2166136261
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            c = view[dx, dy]
            for byte in CELL_BYTES.pack(c.smell, c.intensity, c.own_ant, c.enemy_ant,
                                        c.own_hill, c.enemy_hill, c.food, c.outside):
                value = ((value ^ byte) * 16777619) & MASK32
    return value


def get_name():
    return "Бродяга"


def get_action(view, has_food, memory):
    (state,) = struct.unpack_from("<I", memory)
    smell = None
    if state == 0:
        # First turn, on the hill: seed from the view and leave a fresh birth mark.
        state = hash_view(view) ^ 0x9E3779B9 or 1
        state = next_random(state)
        smell = (BIRTH_MARK_TAG << 20) | (state & 0xFFFFF)
    here = view[0, 0]
    if not has_food and here.food and not here.own_hill:
        action = zuviran.GET
    elif has_food and (here.own_hill or (state := next_random(state)) % 16 == 0):
        action = zuviran.PUT
    else:
        # A step to a random neighbour inside the map.
        open_moves = [code for code, dx, dy in MOVES if not view[dx, dy].outside]
        action = zuviran.PUT
        if open_moves:
            state = next_random(state)
            action = open_moves[state % len(open_moves)]
    struct.pack_into("<I", memory, 0, state)
    return action if smell is None else (action, smell)
