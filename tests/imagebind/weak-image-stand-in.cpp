// A stand-in for the runtime's own talvo_heap_image: a weak one-word zero
// definition, in the same object as a function that the probe calls, so
// that the archive member is linked even when an image object defines the
// symbol too.
#include <cstdint>

extern "C" __attribute__((weak)) const uint64_t talvo_heap_image[1] = {0};

extern "C" int talvo_stand_in_linked()
{
    return 1;
}
