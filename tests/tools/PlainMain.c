/* A shared library whose main is a C program's own. A host that takes it for
   a VST 2 entry runs the program, and this one reads memory that is not there,
   as a program handed a callback in place of its arguments may. */
#include <stdint.h>

__attribute__((visibility("default"))) int main(void) {
    volatile uintptr_t nowhere = 16;
    return *(const int*)nowhere;
}
