// Read by the ThreadSanitizer runtime, when the tests are built with it; unused otherwise.
//
// libpulse recycles its small objects (tag structures, packets, memory blocks) through lock-free
// free lists that every connection of a process shares. The tests run several connections at
// once, each on its own thread; ThreadSanitizer cannot see the atomics of the uninstrumented
// library that hand an object from one thread to the next, and reports the reuse on another
// connection's thread as a race: with the allocation, or between two receive paths filling the
// same recycled buffer. Only those are left out; what this program does with libpulse objects
// (always under the connection's lock) stays checked.
extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return "race:pa_xmalloc\n"
           "race:pa_srbchannel_read\n"
           "race:pa_iochannel_read_with_ancil_data\n";
}
