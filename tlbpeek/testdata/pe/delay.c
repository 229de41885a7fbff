/* A library that loads one of its imports only when first called (delay-load), beside an
   ordinary import. */
__declspec(dllimport) unsigned long __stdcall GetTickCount(void);
__declspec(dllimport) int __stdcall MessageBeep(unsigned int type);

int __stdcall DllEntry(void *instance, unsigned long reason, void *reserved) {
  (void)instance;
  (void)reserved;
  if (reason == 99) return MessageBeep(0);
  return (int)GetTickCount() | 1;
}
