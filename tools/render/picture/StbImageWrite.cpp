// The PNG writer's code: Debian's libstb holds it on Linux; the Windows build
// compiles it from the header.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
