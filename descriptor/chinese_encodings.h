// Decoders for the Chinese national encodings, for an XML library built without a converter of
// its own (the Windows build): GB2312 and GBK through the system's code page 936, GB18030 from
// tables of every code as glibc's iconv reads it (as libxml2 does on Linux).
#ifndef FERROBOX_DESCRIPTOR_CHINESE_ENCODINGS_H_
#define FERROBOX_DESCRIPTOR_CHINESE_ENCODINGS_H_

namespace descriptor {

// Each decodes the *inSize bytes at in into at most *outSize bytes of UTF-8 at out, in the XML
// library's contract for input decoders: it stops before a character that would not fit in out or
// that the input ends inside (the rest arrives with the next chunk), sets *inSize to the bytes
// consumed and *outSize to the bytes written, and returns the bytes written; or -2 when it stopped
// at a sequence that is invalid or unassigned, with the counts of what came before it.
// Thread-safe.
int DecodeGb2312(unsigned char* out, int* outSize, const unsigned char* in, int* inSize);
int DecodeGbk(unsigned char* out, int* outSize, const unsigned char* in, int* inSize);
int DecodeGb18030(unsigned char* out, int* outSize, const unsigned char* in, int* inSize);

// Makes the XML library decode documents declared as GB2312, GBK and GB18030, under every name
// that glibc's iconv gives them (EUC-CN, CP936 and the like), with the decoders above, in place of
// any it has. Once per process, before any parse.
void RegisterChineseEncodings();

}  // namespace descriptor

#endif  // FERROBOX_DESCRIPTOR_CHINESE_ENCODINGS_H_
