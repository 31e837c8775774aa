// modgone.dll: a library that modneeds.dll needs and that is not installed.
extern "C" __attribute__((visibility("default"))) int modgoneValue() { return 1; }
