/* The public interface between Zuviran and a player library.
 *
 * A player is a dynamic library that exports two functions, GetName and GetAction, and
 * may export a third, GetNote, to say what its ants are doing.
 * This one header declares everything a player needs: the records the host passes
 * (the 3 by 3 view of an ant, its 32 bytes of memory, the action to fill), the action
 * codes and the two exports. It is plain C (C99 or later) and C++; the host includes
 * the very same header, so the layouts below are the contract, checked at compile time.
 *
 * The layouts are those of a 32-bit little-endian interface and are the same on every
 * target: all integers are int32_t, all flags are single bytes, no hidden padding. */
#ifndef ZUVIRAN_PLAYER_H
#define ZUVIRAN_PLAYER_H

#include <stddef.h>
#include <stdint.h>

/* Calling convention of both exports: stdcall on 32-bit x86 Windows (arguments pushed
 * last to first, removed by the callee), the platform's C convention elsewhere. */
#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define ZV_CALL __stdcall
#else
#define ZV_CALL
#endif

/* Marks a function as exported from the player library. */
#if defined(_WIN32)
#define ZV_EXPORT __declspec(dllexport)
#elif defined(__GNUC__) || defined(__clang__)
#define ZV_EXPORT __attribute__((visibility("default")))
#else
#define ZV_EXPORT
#endif

/* Compile-time checks: C++ static_assert, C11 _Static_assert, and for older C
 * compilers a typedef of an array whose size is negative when the check fails. */
#if defined(__cplusplus)
#define ZV_STATIC_ASSERT(Condition, Tag) static_assert(Condition, #Tag)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ZV_STATIC_ASSERT(Condition, Tag) _Static_assert(Condition, #Tag)
#else
#define ZV_STATIC_ASSERT(Condition, Tag) typedef char zv_static_assert_##Tag[(Condition) ? 1 : -1]
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One cell of an ant's neighbourhood, 16 bytes. */
typedef struct TCellView {
  int32_t SmellValue;     /* value of the cell's smell mark; 0 if never marked */
  int32_t SmellIntensity; /* the mark's strength this turn, 0 to 100 */
  uint8_t OwnAnt;         /* 1: an ant of the viewer's hill other than the viewer itself */
  uint8_t EnemyAnt;       /* 1: an ant of another hill (stunned ants count too) */
  uint8_t OwnHill;        /* 1: the viewer's own hill stands here */
  uint8_t EnemyHill;      /* 1: another player's hill stands here */
  uint8_t Food;           /* 1: the cell holds food (the amount is not shown) */
  uint8_t Outside;        /* 1: the cell lies outside the map; then every other byte is 0 */
  uint8_t Reserved[2];    /* padding: contents unspecified, ignore */
} TCellView;

/* The 3 by 3 neighbourhood of an ant, 144 bytes. Cells[ZV_CELL(dx, dy)] describes the
 * cell (x + dx, y + dy), dx and dy each -1, 0 or +1; x grows to the right, y downwards.
 * Cells[ZV_HERE] is the ant's own cell. */
typedef struct TAntView {
  TCellView Cells[9];
} TAntView;

#define ZV_CELL(dx, dy) (((dx) + 1) * 3 + ((dy) + 1))
#define ZV_HERE 4  /* ( 0,  0) */
#define ZV_UP 3    /* ( 0, -1) */
#define ZV_LEFT 1  /* (-1,  0) */
#define ZV_DOWN 5  /* ( 0, +1) */
#define ZV_RIGHT 7 /* (+1,  0) */

/* The ant's private memory, 32 bytes: all zero when the ant is born, never read or
 * changed by the host. Whatever GetAction writes here is there on the ant's next turn.
 * Use the bytes as you like; copying your own struct in and out with memcpy is the
 * portable way. */
typedef union TAntMemory {
  uint8_t Bytes[32];
  int32_t Ints[8];
} TAntMemory;

/* The answer of GetAction, 8 bytes. The host presets Action to ZV_PUT, PutSmell to 0
 * and SmellValue to 0, so a GetAction that writes nothing puts down the food it carries
 * (doing nothing if it carries none). */
typedef struct TAntAction {
  uint8_t Action;      /* one of the action codes below */
  uint8_t PutSmell;    /* non-zero: leave a smell SmellValue in the ant's cell, before acting */
  uint8_t Reserved[2]; /* padding: neither preset nor read */
  int32_t SmellValue;  /* the value of the smell to leave */
} TAntAction;

/* Action codes. Moves and bites name the neighbouring cell in the same direction as the
 * view element beside it. A move out of the map does nothing; a bite hits one enemy ant
 * in the target cell (never the biter's own side). Any other code stops the game. */
#define ZV_MOVE_UP 0    /* (0, -1), view element ZV_UP */
#define ZV_MOVE_LEFT 1  /* (-1, 0), view element ZV_LEFT */
#define ZV_MOVE_DOWN 2  /* (0, +1), view element ZV_DOWN */
#define ZV_MOVE_RIGHT 3 /* (+1, 0), view element ZV_RIGHT */
#define ZV_BITE_UP 4
#define ZV_BITE_LEFT 5
#define ZV_BITE_DOWN 6
#define ZV_BITE_RIGHT 7
#define ZV_GET 8 /* pick up one unit of food from the ant's own cell */
#define ZV_PUT 9 /* put the carried unit down in the ant's own cell */

/* A note on an ant's move, 76 bytes, filled by the optional export GetNote: what the
 * ant is doing, in a few words, and optionally a cell to mark on the map. The window,
 * the renderer and the log's sidecar show notes; the game never reads them. The host
 * presets every byte to 0: a GetNote that writes nothing gives no note. */
typedef struct TAntNote {
  char Text[64];      /* UTF-8, ended by a zero byte (or by the end of the field); the
                         host keeps at most ZV_NOTE_TEXT_MAX bytes, cut before a character
                         that would not fit whole */
  int32_t Dx, Dy;     /* the marked cell (x + Dx, y + Dy) from the ant's cell when it was
                         asked; a mark off the map is dropped (the text stays) */
  uint8_t Mark;       /* non-zero: mark the cell above */
  uint8_t Colour;     /* one of the ZV_NOTE_ colours; any other value loses the note */
  uint8_t Reserved[2]; /* padding: neither preset nor read */
} TAntNote;

#define ZV_NOTE_TEXT_MAX 60
/* Colours of a note's mark. */
#define ZV_NOTE_COLONY 0 /* the colour of the ant's colony */
#define ZV_NOTE_RED 1
#define ZV_NOTE_GREEN 2
#define ZV_NOTE_BLUE 3
#define ZV_NOTE_YELLOW 4
#define ZV_NOTE_BLACK 5
#define ZV_NOTE_WHITE 6
#define ZV_NOTE_COLOUR_COUNT 7

/* The two exports, looked up by these exact names.
 *
 * GetName: called once right after loading; returns a zero-terminated UTF-8 name that
 * must stay readable after the call (static storage). The host copies it.
 *
 * GetAction: called once per turn for each active ant of the player.
 *   View    - the ant's neighbourhood; a copy made for this call.
 *   HasFood - the low byte is 1 if the ant carries food, 0 if not; ignore the upper bytes.
 *   Memory  - the ant's own memory, kept between its turns.
 *   Action  - the answer to fill, preset as described above.
 * All calls of a game come one after another on one thread, which need not be the thread
 * that loaded the library. The same library may serve several players in one game, and
 * then all of them share one loaded copy: keep no mutable global state, keep it in the
 * ant's memory. Faults and C++ exceptions inside GetAction only cost the ant its turn
 * (it is stunned and drops its food), but never let them happen on purpose. */
ZV_EXPORT const char* ZV_CALL GetName(void);
ZV_EXPORT void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                                 TAntAction* Action);

/* GetNote, optional: when the library exports it, the host calls it right after each
 * GetAction that returned, for the same ant, with what that call saw and answered:
 *   View    - the view GetAction was shown (a fresh copy).
 *   HasFood - as GetAction got it.
 *   Memory  - a copy of the ant's memory as GetAction left it; changes go nowhere.
 *   Action  - a copy of the answer GetAction gave.
 *   Note    - the note to fill, preset to all zero.
 * A note changes nothing in the game. A fault or an exception inside GetNote loses the
 * note and is counted as a failed call of its own kind ("note"); it never costs the ant
 * anything. A library without GetNote plays exactly as before. */
ZV_EXPORT void ZV_CALL GetNote(const TAntView* View, int32_t HasFood, const TAntMemory* Memory,
                               const TAntAction* Action, TAntNote* Note);

/* The types of the exports, as the host calls them. */
typedef const char*(ZV_CALL* TGetNameProc)(void);
typedef void(ZV_CALL* TGetActionProc)(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                                      TAntAction* Action);
typedef void(ZV_CALL* TGetNoteProc)(const TAntView* View, int32_t HasFood, const TAntMemory* Memory,
                                    const TAntAction* Action, TAntNote* Note);

ZV_STATIC_ASSERT(sizeof(TCellView) == 16, cell_view_size);
ZV_STATIC_ASSERT(offsetof(TCellView, SmellValue) == 0, cell_view_smell_value);
ZV_STATIC_ASSERT(offsetof(TCellView, SmellIntensity) == 4, cell_view_smell_intensity);
ZV_STATIC_ASSERT(offsetof(TCellView, OwnAnt) == 8, cell_view_own_ant);
ZV_STATIC_ASSERT(offsetof(TCellView, EnemyAnt) == 9, cell_view_enemy_ant);
ZV_STATIC_ASSERT(offsetof(TCellView, OwnHill) == 10, cell_view_own_hill);
ZV_STATIC_ASSERT(offsetof(TCellView, EnemyHill) == 11, cell_view_enemy_hill);
ZV_STATIC_ASSERT(offsetof(TCellView, Food) == 12, cell_view_food);
ZV_STATIC_ASSERT(offsetof(TCellView, Outside) == 13, cell_view_outside);
ZV_STATIC_ASSERT(offsetof(TCellView, Reserved) == 14, cell_view_reserved);
ZV_STATIC_ASSERT(sizeof(TAntView) == 144, ant_view_size);
ZV_STATIC_ASSERT(offsetof(TAntView, Cells) == 0, ant_view_cells);
ZV_STATIC_ASSERT(sizeof(TAntMemory) == 32, ant_memory_size);
ZV_STATIC_ASSERT(sizeof(TAntAction) == 8, ant_action_size);
ZV_STATIC_ASSERT(offsetof(TAntAction, Action) == 0, ant_action_action);
ZV_STATIC_ASSERT(offsetof(TAntAction, PutSmell) == 1, ant_action_put_smell);
ZV_STATIC_ASSERT(offsetof(TAntAction, Reserved) == 2, ant_action_reserved);
ZV_STATIC_ASSERT(offsetof(TAntAction, SmellValue) == 4, ant_action_smell_value);
ZV_STATIC_ASSERT(sizeof(TAntNote) == 76, ant_note_size);
ZV_STATIC_ASSERT(offsetof(TAntNote, Text) == 0, ant_note_text);
ZV_STATIC_ASSERT(offsetof(TAntNote, Dx) == 64, ant_note_dx);
ZV_STATIC_ASSERT(offsetof(TAntNote, Dy) == 68, ant_note_dy);
ZV_STATIC_ASSERT(offsetof(TAntNote, Mark) == 72, ant_note_mark);
ZV_STATIC_ASSERT(offsetof(TAntNote, Colour) == 73, ant_note_colour);
ZV_STATIC_ASSERT(offsetof(TAntNote, Reserved) == 74, ant_note_reserved);
ZV_STATIC_ASSERT(sizeof(int32_t) == 4, int32_width);

#ifdef __cplusplus
}
#endif

#endif /* ZUVIRAN_PLAYER_H */
