// GNUstep includes this under -fblocks; only libobjc2 ships it.
#include <Block.h>
