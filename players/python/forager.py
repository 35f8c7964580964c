"""Forager: a colony that finds food, carries it home and tells its sisters where the
food is. The same algorithm as the C sample forager.c, with the same 32 bytes of memory:
a game of it plays exactly as the same game of forager.so.

How it works:
  - Position. The hill stands in a corner of the map and the ant is born on it, so it
    can keep track of where it is: at birth it tells the corner from which sides of its
    first view are outside the map, and from then on it counts its own steps. It works
    in hill coordinates (u, v): the hill is (0, 0) and both grow away from it, whichever
    corner the hill is in.
  - Searching. An ant without a known food source walks to random points of the map,
    grabbing any food it sees on the way.
  - Carrying. An ant with food walks straight home and puts the food down on the hill's
    cell. On every step home it leaves a smell whose value encodes where the food came
    from (a "sign post").
  - Following. An ant that has no source reads the freshest sign post of its colony in
    view and walks straight to the food. A source found empty is forgotten.
  - Notes. After each move the ant says what it is doing (get_note), read from the
    memory the move left.

Everything the ant knows lives in its 32 bytes of memory; the module keeps no state of
its own, so one loaded copy may serve several seats of one game.
"""
import struct

import zuviran

# Flags of the memory.
BORN = 0x01        # the ant has acted at least once
FLIP_U = 0x02      # u grows to the left (the hill is in a right-hand corner)
FLIP_V = 0x04      # v grows upwards (the hill is in a bottom corner)
HAS_SOURCE = 0x08  # source holds a cell with food
HAS_EMPTY = 0x10   # empty holds a source found empty
TO_FOOD = 0x20     # the last move was a step to food beside the ant (food_u, food_v)

# Smell values: bits 20-31 tag the kind of mark, bits 16-17 the colony's corner, the low
# bits the data.
TRAIL_TAG = 0x5A3        # sign post: bits 8-15 u, bits 0-7 v of a food source
BIRTH_TAG = 0x5A4        # on the hill's cell: bits 0-15 the number of the last newborn
MIN_SIGN_INTENSITY = 40  # follow signs at most 60 turns old

# The memory as forager.c lays it out: flags, corner, u, v, goal, source, empty, edge
# (two int16 each), serial (uint16), the random state (uint32), food_u, food_v (int8).
LAYOUT = struct.Struct("<BBhhhhhhhhhhHIbb")
FIELDS = ("flags", "corner", "u", "v", "goal_u", "goal_v", "source_u", "source_v",
          "empty_u", "empty_v", "edge_u", "edge_v", "serial", "random", "food_u", "food_v")
MASK32 = 0xFFFFFFFF


class Ant:
    __slots__ = FIELDS + ("view", "action", "smell")

    def __init__(self, view, memory):
        for name, value in zip(FIELDS, LAYOUT.unpack_from(memory)):
            setattr(self, name, value)
        self.view = view
        self.action = zuviran.PUT
        self.smell = None

    def store(self, memory):
        LAYOUT.pack_into(memory, 0, *(getattr(self, name) for name in FIELDS))


def int16(value):
    return (value + 0x8000) % 0x10000 - 0x8000


def int32(value):
    value &= MASK32
    return value - 0x100000000 if value & 0x80000000 else value


def next_random(ant):
    x = ant.random  # xorshift32
    x ^= (x << 13) & MASK32
    x ^= x >> 17
    x ^= (x << 5) & MASK32
    ant.random = x
    return x


def sign(value):
    return (value > 0) - (value < 0)


def cell(ant, du, dv):
    """The view of the neighbour (du, dv), in hill coordinates."""
    dx = -du if ant.flags & FLIP_U else du
    dy = -dv if ant.flags & FLIP_V else dv
    return ant.view[dx, dy]


def make_mark(tag, ant, data):
    return int32((tag << 20) | (ant.corner << 16) | (data & 0xFFFF))


def read_mark(seen, tag, ant):
    """The data of a mark of our colony with the given tag, or -1."""
    value = seen.smell & MASK32
    if seen.outside or (value >> 20) != tag or ((value >> 16) & 0xF) != ant.corner:
        return -1
    return value & 0xFFFF


def step(ant, du, dv):
    """Moves one step (du, dv), which must be a step into the map."""
    dx = -du if ant.flags & FLIP_U else du
    dy = -dv if ant.flags & FLIP_V else dv
    if dx > 0:
        ant.action = zuviran.MOVE_RIGHT
    elif dx < 0:
        ant.action = zuviran.MOVE_LEFT
    elif dy > 0:
        ant.action = zuviran.MOVE_DOWN
    else:
        ant.action = zuviran.MOVE_UP
    ant.u = int16(ant.u + du)
    ant.v = int16(ant.v + dv)


def step_towards(ant, u, v):
    """One step towards (u, v), along the axis with the longer way left; False when
    already there or when the goal lies outside the map."""
    du, dv = sign(u - ant.u), sign(v - ant.v)
    along_u = abs(u - ant.u) >= abs(v - ant.v)
    if du == 0 and dv == 0:
        return False
    if along_u and du != 0 and not cell(ant, du, 0).outside:
        step(ant, du, 0)
    elif dv != 0 and not cell(ant, 0, dv).outside:
        step(ant, 0, dv)
    elif du != 0 and not cell(ant, du, 0).outside:
        step(ant, du, 0)
    else:
        return False
    return True


def find_food_nearby(ant):
    """Food in a neighbouring cell that is not our own hill: (du, dv), or None."""
    for u in (-1, 0, 1):
        for v in (-1, 0, 1):
            seen = cell(ant, u, v)
            if (u != 0 or v != 0) and seen.food and not seen.own_hill and not seen.outside:
                return u, v
    return None


def born(ant):
    view = ant.view
    if view[1, 0].outside:
        ant.flags |= FLIP_U
    if view[0, 1].outside:
        ant.flags |= FLIP_V
    ant.corner = (1 if ant.flags & FLIP_U else 0) | (2 if ant.flags & FLIP_V else 0)
    ant.flags |= BORN
    # Newborns are numbered through a mark on the hill, so sisters born into the same
    # view still get different random walks.
    last = read_mark(view[0, 0], BIRTH_TAG, ant)
    ant.serial = 0 if last < 0 else (last + 1) & 0xFFFF
    ant.smell = make_mark(BIRTH_TAG, ant, ant.serial)
    seed = 2166136261
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            seen = view[dx, dy]
            seed = ((seed ^ (seen.smell & MASK32)) * 16777619) & MASK32
            seed = ((seed ^ (seen.intensity & MASK32)) * 16777619) & MASK32
    ant.random = (seed ^ ((ant.serial * 0x9E3779B9) & MASK32)) | 1


def learn_edges(ant):
    if cell(ant, 1, 0).outside:
        ant.edge_u = ant.u
    if cell(ant, 0, 1).outside:
        ant.edge_v = ant.v
    if ant.edge_u > 0 and ant.goal_u > ant.edge_u:
        ant.goal_u = ant.edge_u
    if ant.edge_v > 0 and ant.goal_v > ant.edge_v:
        ant.goal_v = ant.edge_v


def check_source(ant):
    """A source we stand on that has run dry: take food beside it instead, or forget it."""
    if not ant.flags & HAS_SOURCE or ant.u != ant.source_u or ant.v != ant.source_v:
        return
    if ant.view[0, 0].food:
        return
    near = find_food_nearby(ant)
    if near:
        ant.source_u = int16(ant.u + near[0])
        ant.source_v = int16(ant.v + near[1])
        return
    ant.flags = (ant.flags & ~HAS_SOURCE) | HAS_EMPTY
    ant.empty_u, ant.empty_v = ant.source_u, ant.source_v


def read_signs(ant):
    """Takes the food source from the freshest sign post of our colony in view."""
    if ant.flags & HAS_SOURCE:
        return
    best = MIN_SIGN_INTENSITY - 1
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            seen = ant.view[dx, dy]
            data = read_mark(seen, TRAIL_TAG, ant)
            if data < 0 or seen.intensity <= best:
                continue
            u, v = data >> 8, data & 0xFF
            if ant.flags & HAS_EMPTY and u == ant.empty_u and v == ant.empty_v:
                continue
            best = seen.intensity
            ant.source_u, ant.source_v = u, v
            ant.flags |= HAS_SOURCE


def new_goal(ant):
    """A random point to search next: anywhere in the known map, or, while its far sides
    are not known yet, somewhat beyond where the ant has been."""
    limit_u = ant.edge_u if ant.edge_u > 0 else min(ant.u * 2 + 16, 255)
    limit_v = ant.edge_v if ant.edge_v > 0 else min(ant.v * 2 + 16, 255)
    ant.goal_u = next_random(ant) % (limit_u + 1)
    ant.goal_v = next_random(ant) % (limit_v + 1)


def decide(ant, carrying):
    here = ant.view[0, 0]
    learn_edges(ant)
    check_source(ant)
    read_signs(ant)

    if carrying:
        if here.own_hill:
            ant.action = zuviran.PUT  # scored
            return
        if ant.flags & HAS_SOURCE:
            ant.smell = make_mark(TRAIL_TAG, ant, (ant.source_u << 8) | ant.source_v)
        if not step_towards(ant, 0, 0):
            ant.action = zuviran.PUT
        return

    if here.food and not here.own_hill:
        ant.action = zuviran.GET
        ant.source_u, ant.source_v = ant.u, ant.v
        ant.flags |= HAS_SOURCE
        return
    near = find_food_nearby(ant)
    if near:
        step_towards(ant, ant.u + near[0], ant.v + near[1])
        # Remembered only for the note on this move.
        ant.flags |= TO_FOOD
        ant.food_u, ant.food_v = near
        return
    if ant.flags & HAS_SOURCE and step_towards(ant, ant.source_u, ant.source_v):
        return

    # Searching: walk to the goal, picking a new one on arrival.
    for _ in range(4):
        if step_towards(ant, ant.goal_u, ant.goal_v):
            return
        new_goal(ant)
    ant.action = zuviran.PUT  # nowhere to go this turn: wait


def get_name():
    return "Фуражир"


def get_action(view, has_food, memory):
    ant = Ant(view, memory)
    ant.flags &= ~TO_FOOD
    if not ant.flags & BORN:
        born(ant)
    decide(ant, has_food)
    ant.store(memory)
    return ant.action if ant.smell is None else (ant.action, ant.smell)


def mark_cell(ant, action, u, v):
    """The offset of the cell (u, v), in hill coordinates, from the ant's cell before its
    move: the memory holds where the ant stands after it."""
    dx = {zuviran.MOVE_RIGHT: 1, zuviran.MOVE_LEFT: -1}.get(action, 0)
    dy = {zuviran.MOVE_DOWN: 1, zuviran.MOVE_UP: -1}.get(action, 0)
    before_u = ant.u - (-dx if ant.flags & FLIP_U else dx)
    before_v = ant.v - (-dy if ant.flags & FLIP_V else dy)
    return (before_u - u if ant.flags & FLIP_U else u - before_u,
            before_v - v if ant.flags & FLIP_V else v - before_v)


def get_note(view, has_food, memory, action):
    ant = Ant(view, memory)
    if has_food:
        return ("домой", *mark_cell(ant, action, 0, 0), zuviran.NOTE_COLONY)
    if action == zuviran.GET:
        return ("к еде", 0, 0, zuviran.NOTE_GREEN)
    if ant.flags & TO_FOOD:
        return ("к еде", -ant.food_u if ant.flags & FLIP_U else ant.food_u,
                -ant.food_v if ant.flags & FLIP_V else ant.food_v, zuviran.NOTE_GREEN)
    if action <= zuviran.MOVE_RIGHT:
        if ant.flags & HAS_SOURCE:
            return ("по следу", *mark_cell(ant, action, ant.source_u, ant.source_v),
                    zuviran.NOTE_BLUE)
        return ("поиск", *mark_cell(ant, action, ant.goal_u, ant.goal_v), zuviran.NOTE_YELLOW)
    return None
