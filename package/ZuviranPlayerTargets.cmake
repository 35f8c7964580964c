# The target Zuviran::Player and the helper zuviran_add_player, given
# ZuviranPlayer_INCLUDE_DIR (the folder that holds ZuviranPlayer.h).
if(NOT TARGET Zuviran::Player)
  add_library(Zuviran::Player INTERFACE IMPORTED)
  set_target_properties(Zuviran::Player PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${ZuviranPlayer_INCLUDE_DIR}"
    INTERFACE_POSITION_INDEPENDENT_CODE ON)
  # Only GetName and GetAction (marked ZV_EXPORT) leave the library.
  if(NOT MSVC)
    set_property(TARGET Zuviran::Player PROPERTY INTERFACE_COMPILE_OPTIONS -fvisibility=hidden)
  endif()
endif()

# zuviran_add_player(<name> <sources>...): a player library <name>.so (<name>.dll on
# Windows), loadable by Zuviran, built from the sources with the kit.
function(zuviran_add_player name)
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE Zuviran::Player)
  set_target_properties(${name} PROPERTIES PREFIX "")
endfunction()
