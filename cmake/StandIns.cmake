# Every stand-in of the program: a module that answers for its owner, through the owner's public
# header, until the owner lands. Each area builds the ones under its folder; the glob of the areas
# leaves them out, so this list is where the build shows what still stands in.
set(HALVO_STANDINS
  # game
)
