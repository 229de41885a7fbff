/* The smallest component library: an entry point and nothing else. The type
   library travels as a TYPELIB resource linked in from a resource script. */
int __stdcall DllEntry(void *instance, unsigned long reason, void *reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return 1;
}
