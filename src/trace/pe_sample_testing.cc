// A small program that the trace tests cross-compile for Windows and then
// read back (never run): functions in a namespace, a class, file-local
// functions and a header-style inline function, so that the executable's
// symbol table and line table have a little of everything.

namespace sample {

volatile int sink;

[[gnu::noinline]] int leaf(int n) {
  sink = n;
  return n * 3 + sink;
}

[[gnu::noinline]] static int twice(int n) { return leaf(n) + leaf(n + 1); }

struct Counter {
  [[gnu::noinline]] int step(int by) {
    value += by;
    return twice(value);
  }
  int value = 0;
};

}  // namespace sample

int main(int argc, char**) {
  sample::Counter counter;
  int total = 0;
  for (int i = 0; i < argc; ++i) total += counter.step(i);
  return total & 1;
}
