// The settings jemalloc reads when the process starts (the MALLOC_CONF environment
// variable still overrides them).
//
// Opening or checking a large document fills hundreds of megabytes of fresh memory, a
// little at a time on every thread. On the virtual machines the application runs on, the
// first write to each 4 KiB page costs several microseconds in the kernel, which made page
// faults a large share of a parse or a rule run. With transparent huge pages for the
// allocator's arenas and its own records, fresh memory comes in 2 MiB pages, one fault
// each, for a slightly larger peak. The background
// thread hands freed pages back to the system on its own schedule, so an idle window does
// not keep the memory of a document that was closed.
extern "C" {
// The name and type jemalloc looks up: a global of C linkage.
const char* malloc_conf = "thp:always,metadata_thp:always,background_thread:true";
}
