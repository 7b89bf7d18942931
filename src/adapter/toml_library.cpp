// The TOML reader's compiled part, built here once: linked into the program rather than loaded
// as a shared library when the process starts, which the handshake would pay for.
#define TOML_IMPLEMENTATION
#include <toml++/toml.h>
