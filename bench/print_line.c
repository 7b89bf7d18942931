/* The least a program can do: print one line and end. scripts/bench holds the handshake's CPU
   time against this one's. */
#include <stdio.h>

int main(void) {
  puts("1");
  return 0;
}
