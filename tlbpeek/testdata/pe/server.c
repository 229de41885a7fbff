/* A component library: the class-object entry point a COM server exports, and calls into two
   system libraries so that its import table names them. */
#define EXPORT __declspec(dllexport)

__declspec(dllimport) unsigned long __stdcall GetTickCount(void);
__declspec(dllimport) void __stdcall SysFreeString(void *text);

int __stdcall DllEntry(void *instance, unsigned long reason, void *reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return 1;
}

EXPORT long __stdcall DllGetClassObject(const void *clsid, const void *iid, void **out) {
  (void)clsid;
  (void)iid;
  *out = 0;
  SysFreeString(0);
  return (long)GetTickCount();
}

EXPORT long __stdcall DllCanUnloadNow(void) { return 0; }
