// modneeds.dll: needs modgone.dll, which the module search cannot find.
extern "C" int modgoneValue();
extern "C" __attribute__((visibility("default"))) int modneedsValue() { return modgoneValue() + 1; }
