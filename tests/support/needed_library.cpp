// The library of the module stand-in (needs_library.cpp): in no folder the loader searches by itself.
extern "C" int korvelanTestNeeded() {
  return 42;
}
