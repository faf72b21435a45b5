/* A test double of the SCSI port driver and the disk class driver, hosted by
 * Wine's winedevice.exe. It serves "\\.\scsiN:", "\\.\PhysicalDriveN" and
 * drive letters from a reply table (double_protocol.h) that the test program
 * loads through the control device "\\.\TlxDoubleControl", and counts what
 * each device received. Loading another table changes the machine while it
 * runs (a log page that starts to predict failure).
 *
 * Requests are decoded from their bytes with the DDK's own structures, as the
 * real drivers read them: a request whose layout the caller got wrong fails.
 * The data buffer of a direct pass-through lies in the caller's process; the
 * driver runs in another one under Wine, so it reaches that buffer with
 * NtReadVirtualMemory / NtWriteVirtualMemory on a handle to the caller.
 *
 * For Windows 95/98/Me machines it also serves "\\.\VWIN32" (Wine's own
 * vwin32.vxd disabled): the DOS IOCTL Get Drive Map Info, whose
 * DRIVE_MAP_INFO lies in the caller's process as well. */
/* ntifs.h first: the other two use its types. */
#include <ntifs.h>

#include <ntddscsi.h>
#include <ntimage.h>

#include "../double_protocol.h"

#ifndef IOCTL_DISK_GET_DRIVE_GEOMETRY
#define IOCTL_DISK_GET_DRIVE_GEOMETRY 0x00070000
#endif
#ifndef PROCESS_VM_READ
#define PROCESS_VM_READ 0x0010
#endif
#ifndef PROCESS_VM_WRITE
#define PROCESS_VM_WRITE 0x0020
#endif
#ifndef PROCESS_VM_OPERATION
#define PROCESS_VM_OPERATION 0x0008
#endif

/* Its result is the module's base, or NULL when the address lies in no loaded module; the same
   base is also stored through the second parameter. */
typedef PVOID(NTAPI* PcToFileHeaderFn)(PVOID pc, PVOID* base);

/* Pool blocks are allocated and freed with this same tag, so both sides must change together. */
#define POOL_TAG 0x44786C54u /* "TlxD" */
#define SCSI_STATUS_CHECK_CONDITION 0x02
/* Fixed-format sense is built at this full size and then cut to what the caller has room for. */
#define FIXED_SENSE_SIZE 18
#define SENSE_ILLEGAL_REQUEST 0x05
#define ASC_INVALID_OPCODE 0x20
#define ASC_INVALID_FIELD_IN_CDB 0x24
/* Direction values of the request's DataIn field. DATA_OUT selects the input size as the bound of
   a buffered transfer, and values above DATA_UNSPECIFIED are rejected. */
#define DATA_OUT 0
#define DATA_UNSPECIFIED 2

/* Win32 errors of the table, as the status that Wine turns back into them. */
#define ERROR_INVALID_FUNCTION_ 1
#define ERROR_NOT_READY_ 21
/* StatusOfError has no case for this one: it falls to the default, STATUS_UNSUCCESSFUL, as
   unlisted errors do. */
#define ERROR_GEN_FAILURE_ 31
#define ERROR_INVALID_PARAMETER_ 87
#define ERROR_SEM_TIMEOUT_ 121
#define ERROR_INSUFFICIENT_BUFFER_ 122
#define ERROR_DEVICE_NOT_CONNECTED_ 1167

/* One signature fits both the read and the write call, so CallerMemory can pick either through a
   single pointer. For a write, `buffer` is the source and `address` the destination in the other
   process. */
typedef NTSTATUS(NTAPI* VirtualMemoryFn)(HANDLE process, PVOID address, PVOID buffer, SIZE_T size,
                                         SIZE_T* done);

/* A reply inside the table's raw bytes. It owns nothing: `bytes` stays valid as long as the
   table's `raw` does, and is NULL when the reply is absent. */
typedef struct {
  ULONG size; /* TLX_DOUBLE_ABSENT: absent */
  const UCHAR* bytes;
} Blob;

/* One openable name and how it behaves. A non-zero routeError answers a pass-through before its
   request is looked at, and a non-zero fixedAddress makes the entry's own path, target and lun
   replace those of the request. A non-zero replyError likewise wins over the reply bytes of the
   same index. */
typedef struct {
  char name[TLX_DOUBLE_NAME_SIZE];
  ULONG kind, opens, routeError, port, portPresent, alignmentMask, fixedAddress;
  UCHAR pathId, targetId, lun;
  ULONG replyError[TLX_DOUBLE_DEVICE_REPLIES];
  Blob reply[TLX_DOUBLE_DEVICE_REPLIES];
} DeviceEntry;

/* One logical unit, found by its full address of port, path, target and lun. Several device
   entries can reach the same unit, for example a port name and a drive name that carry the same
   port number. */
typedef struct {
  UCHAR port, pathId, targetId, lun;
  ULONG checkCount;
  const UCHAR* checkOpcodes; /* words */
  Blob reply[TLX_DOUBLE_UNIT_REPLIES];
} UnitEntry;

/* A parsed table; its entries point into `raw`. Tables are never freed while
 * the driver runs, so a request can go on using the table it started with. */
typedef struct Table {
  /* Links to the table that was current before this one, so that Unload can free the whole chain. */
  struct Table* previous;
  UCHAR* raw;
  /* ParseTable checks both counts against the array sizes before it fills an entry; loops over the
     arrays rely on that. */
  ULONG deviceCount, unitCount;
  DeviceEntry devices[TLX_DOUBLE_MAX_DEVICES];
  UnitEntry units[TLX_DOUBLE_MAX_UNITS];
} Table;

/* Every device object of the double: the control device, or one name. */
typedef struct {
  /* Non-zero for the control device. Dispatch uses it to choose between Control and ServeControl,
     and opens and closes of that device are not counted. */
  int control;
  char name[TLX_DOUBLE_NAME_SIZE];
  /* Incremented with interlocked calls because requests can run in parallel. Loading a table does
     not reset them, so a test compares values read before and after. */
  volatile LONG counts[TLX_DOUBLE_COUNTS];
} DeviceExtension;

/* NULL until the first table is loaded. A request reads it once and keeps that pointer, so the
   lookup of its device and its unit come from the same table even if another is loaded meanwhile. */
static Table* volatile current;
/* served, servedLinks and servedLinkText are parallel arrays; the entries below servedCount are in
   use. Entries are added while a table loads and are removed by Unload. */
static PDEVICE_OBJECT served[TLX_DOUBLE_MAX_DEVICES];
static UNICODE_STRING servedLinks[TLX_DOUBLE_MAX_DEVICES];
static WCHAR servedLinkText[TLX_DOUBLE_MAX_DEVICES][48];
static ULONG servedCount;
/* 1 while a table is being loaded. It works as a lock that is tried once and never waited for. */
static volatile LONG loading;
/* Both stay NULL when FindMemoryCalls does not find them; CallerMemory then returns
   STATUS_NOT_IMPLEMENTED. */
static VirtualMemoryFn readVirtualMemory, writeVirtualMemory;

/* ------------------------------------------------------------------------ */
/* The table */

typedef struct {
  const UCHAR* at;
  ULONG left;
  int ok;
} Cursor;

/* Reads a little-endian 32-bit word: the bytes 01 02 00 00 give 0x201. With fewer than four bytes
   left it clears `ok` and returns 0. */
static ULONG Word(Cursor* c) {
  ULONG value;
  if (!c->ok || c->left < 4) {
    c->ok = 0;
    return 0;
  }
  value = c->at[0] | (c->at[1] << 8) | (c->at[2] << 16) | ((ULONG)c->at[3] << 24);
  c->at += 4;
  c->left -= 4;
  return value;
}

/* Returns a pointer to `size` bytes in place and steps over them padded to a multiple of four: a
   size of 18 advances by 20. The padding has to be present in the table too. */
static const UCHAR* Take(Cursor* c, ULONG size) {
  const UCHAR* at = c->at;
  ULONG padded = (size + 3) & ~3u;
  /* The unpadded size is tested as well because the rounding can wrap: 0xFFFFFFFF would be padded
     to 0 and pass the second test alone. */
  if (!c->ok || size > c->left || padded > c->left) {
    c->ok = 0;
    return NULL;
  }
  c->at += padded;
  c->left -= padded;
  return at;
}

/* Reads a length word and then the bytes. The absent marker is followed by no bytes, so the cursor
   must stay where it is for that value. */
static void TakeBlob(Cursor* c, Blob* blob) {
  blob->size = Word(c);
  blob->bytes = NULL;
  if (blob->size != TLX_DOUBLE_ABSENT) blob->bytes = Take(c, blob->size);
}

/* Fills `t` from t->raw, in the order magic, version, both counts, devices, units. It returns 0 on
   a short or malformed table and leaves freeing to LoadTable. Bytes left over after the last unit
   are accepted. */
static int ParseTable(Table* t, ULONG size) {
  Cursor c = {t->raw, size, 1};
  ULONG i, r;
  if (Word(&c) != TLX_DOUBLE_MAGIC || Word(&c) != TLX_DOUBLE_VERSION) return 0;
  t->deviceCount = Word(&c);
  t->unitCount = Word(&c);
  /* `ok` is tested together with the counts because a failed read yields 0, which would otherwise
     pass as a valid empty table. */
  if (!c.ok || t->deviceCount > TLX_DOUBLE_MAX_DEVICES || t->unitCount > TLX_DOUBLE_MAX_UNITS) {
    return 0;
  }
  for (i = 0; i < t->deviceCount; ++i) {
    DeviceEntry* d = &t->devices[i];
    const UCHAR* name = Take(&c, TLX_DOUBLE_NAME_SIZE);
    if (!name) return 0;
    RtlCopyMemory(d->name, name, TLX_DOUBLE_NAME_SIZE);
    /* Ends the name within its array whatever the table holds, since LinkName and
       CreateServedDevice copy it up to the zero. */
    d->name[TLX_DOUBLE_NAME_SIZE - 1] = 0;
    d->kind = Word(&c);
    d->opens = Word(&c);
    d->routeError = Word(&c);
    d->port = Word(&c);
    d->portPresent = Word(&c);
    d->alignmentMask = Word(&c);
    d->fixedAddress = Word(&c);
    d->pathId = (UCHAR)Word(&c);
    d->targetId = (UCHAR)Word(&c);
    d->lun = (UCHAR)Word(&c);
    for (r = 0; r < TLX_DOUBLE_DEVICE_REPLIES; ++r) {
      d->replyError[r] = Word(&c);
      /* Device replies are read without the absent marker's special case: a size is always
         followed by that many bytes, and a size larger than the rest of the table fails the parse.
         TakeBlob is for unit replies. */
      d->reply[r].size = Word(&c);
      d->reply[r].bytes = Take(&c, d->reply[r].size);
    }
    if (!c.ok) return 0;
  }
  for (i = 0; i < t->unitCount; ++i) {
    UnitEntry* u = &t->units[i];
    u->port = (UCHAR)Word(&c);
    u->pathId = (UCHAR)Word(&c);
    u->targetId = (UCHAR)Word(&c);
    u->lun = (UCHAR)Word(&c);
    u->checkCount = Word(&c);
    /* The limit also keeps the multiplication by four in the next step from overflowing. */
    if (u->checkCount > 256) return 0;
    u->checkOpcodes = Take(&c, u->checkCount * 4);
    for (r = 0; r < TLX_DOUBLE_UNIT_REPLIES; ++r) TakeBlob(&c, &u->reply[r]);
    if (!c.ok) return 0;
  }
  return c.ok;
}

/* Compares names without regard to ASCII case, as Windows does for device names: "c:" equals "C:".
   The loop is bounded by the array size, so two names that fill it without a zero also compare
   equal. */
static int SameName(const char* a, const char* b) {
  int i;
  for (i = 0; i < TLX_DOUBLE_NAME_SIZE; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = (char)(x - 32);
    if (y >= 'a' && y <= 'z') y = (char)(y - 32);
    if (x != y) return 0;
    if (x == 0) return 1;
  }
  return 1;
}

/* Accepts a NULL table, the state before the first load, and then finds nothing. With duplicate
   names the first entry wins. */
static const DeviceEntry* FindDevice(const Table* t, const char* name) {
  ULONG i;
  if (!t) return NULL;
  for (i = 0; i < t->deviceCount; ++i) {
    if (SameName(t->devices[i].name, name)) return &t->devices[i];
  }
  return NULL;
}

/* Needs a table that is not NULL; PassThrough satisfies this because its device entry came from
   that table. */
static const UnitEntry* FindUnit(const Table* t, ULONG port, UCHAR pathId, UCHAR targetId,
                                 UCHAR lun) {
  ULONG i;
  for (i = 0; i < t->unitCount; ++i) {
    const UnitEntry* u = &t->units[i];
    if (u->port == port && u->pathId == pathId && u->targetId == targetId && u->lun == lun) {
      return u;
    }
  }
  return NULL;
}

/* Turns a Win32 error of the table into the status a request completes with. For example 121
   becomes STATUS_IO_TIMEOUT, which the caller sees as 121 again. */
static NTSTATUS StatusOfError(ULONG error) {
  switch (error) {
    case 0:
      return STATUS_SUCCESS;
    case ERROR_INVALID_FUNCTION_:
      return STATUS_INVALID_DEVICE_REQUEST;
    case ERROR_NOT_READY_:
      return STATUS_DEVICE_NOT_READY;
    case ERROR_INVALID_PARAMETER_:
      return STATUS_INVALID_PARAMETER;
    case ERROR_SEM_TIMEOUT_:
      return STATUS_IO_TIMEOUT;
    case ERROR_INSUFFICIENT_BUFFER_:
      return STATUS_BUFFER_TOO_SMALL;
    case ERROR_DEVICE_NOT_CONNECTED_:
      return STATUS_DEVICE_NOT_CONNECTED;
    default:
      return STATUS_UNSUCCESSFUL;
  }
}

/* ------------------------------------------------------------------------ */
/* The caller's memory */

/* Wine's ntoskrnl implements neither MmCopyVirtualMemory nor a way to resolve
 * the two memory calls by name; they are exports of its ntdll, found through
 * the export directory of the module that holds one of ntoskrnl's own
 * imports from it. */
static PVOID ExportOf(PUCHAR base, const char* wanted) {
  IMAGE_DOS_HEADER* dos = (IMAGE_DOS_HEADER*)base;
  IMAGE_NT_HEADERS* nt;
  IMAGE_DATA_DIRECTORY* dir;
  IMAGE_EXPORT_DIRECTORY* exports;
  ULONG *names, *functions, i;
  USHORT* ordinals;
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return NULL;
  nt = (IMAGE_NT_HEADERS*)(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return NULL;
  dir = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (dir->VirtualAddress == 0) return NULL;
  exports = (IMAGE_EXPORT_DIRECTORY*)(base + dir->VirtualAddress);
  names = (ULONG*)(base + exports->AddressOfNames);
  functions = (ULONG*)(base + exports->AddressOfFunctions);
  ordinals = (USHORT*)(base + exports->AddressOfNameOrdinals);
  for (i = 0; i < exports->NumberOfNames; ++i) {
    const char* name = (const char*)(base + names[i]);
    const char* w = wanted;
    while (*name && *name == *w) ++name, ++w;
    /* Both strings must end here; otherwise a name that merely begins with the wanted one would
       match. The index of the name selects an ordinal, and the ordinal, not the name's index,
       selects the function. */
    if (*name == 0 && *w == 0) return base + functions[ordinals[i]];
  }
  return NULL;
}

/* Goes from the address of IoCreateDevice to the base of ntoskrnl, from there through its import
   table to an address inside ntdll, and from that to ntdll's base and exports. Failure at a step
   is not reported: the two pointers simply stay NULL and the driver still loads. */
static void FindMemoryCalls(void) {
  PVOID ntoskrnl = NULL, ntdll = NULL;
  IMAGE_DOS_HEADER* dos;
  IMAGE_NT_HEADERS* nt;
  IMAGE_DATA_DIRECTORY* dir;
  IMAGE_IMPORT_DESCRIPTOR* import;
  UNICODE_STRING routine;
  PcToFileHeaderFn pcToFileHeader;
  RtlInitUnicodeString(&routine, L"RtlPcToFileHeader");
  pcToFileHeader = (PcToFileHeaderFn)MmGetSystemRoutineAddress(&routine);
  if (!pcToFileHeader || !pcToFileHeader((PVOID)&IoCreateDevice, &ntoskrnl) || !ntoskrnl) return;
  dos = (IMAGE_DOS_HEADER*)ntoskrnl;
  nt = (IMAGE_NT_HEADERS*)((PUCHAR)ntoskrnl + dos->e_lfanew);
  dir = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  /* The import table ends with a descriptor whose Name is 0. The test of dir->VirtualAddress keeps
     an image without imports from being walked. */
  for (import = (IMAGE_IMPORT_DESCRIPTOR*)((PUCHAR)ntoskrnl + dir->VirtualAddress);
       dir->VirtualAddress && import->Name; ++import) {
    const char* name = (const char*)((PUCHAR)ntoskrnl + import->Name);
    /* Compares with "ntdll." regardless of case. The dot is included so that a longer module name
       with the same beginning does not match. */
    if ((name[0] == 'n' || name[0] == 'N') && (name[1] == 't' || name[1] == 'T') &&
        (name[2] == 'd' || name[2] == 'D') && (name[3] == 'l' || name[3] == 'L') &&
        (name[4] == 'l' || name[4] == 'L') && name[5] == '.') {
      /* After loading, FirstThunk holds resolved addresses instead of references to names, so its
         first slot points at code in the imported module. */
      PVOID* thunk = (PVOID*)((PUCHAR)ntoskrnl + import->FirstThunk);
      if (*thunk) pcToFileHeader(*thunk, &ntdll);
      break;
    }
  }
  if (!ntdll) return;
  readVirtualMemory = (VirtualMemoryFn)ExportOf((PUCHAR)ntdll, "NtReadVirtualMemory");
  writeVirtualMemory = (VirtualMemoryFn)ExportOf((PUCHAR)ntdll, "NtWriteVirtualMemory");
}

/* Copies between the caller's buffer at `address` and `local`. */
static NTSTATUS CallerMemory(PIRP irp, ULONG_PTR address, PVOID local, SIZE_T size, int write) {
  OBJECT_ATTRIBUTES attributes;
  CLIENT_ID client;
  HANDLE process;
  SIZE_T done = 0;
  NTSTATUS status;
  /* The process is taken from the request and not from the current context, because the driver
     does not run in the caller's process. */
  PEPROCESS requestor = IoGetRequestorProcess(irp);
  VirtualMemoryFn copy = write ? writeVirtualMemory : readVirtualMemory;
  if (!copy || !requestor) return STATUS_NOT_IMPLEMENTED;
  InitializeObjectAttributes(&attributes, NULL, 0, NULL, NULL);
  client.UniqueProcess = PsGetProcessId(requestor);
  client.UniqueThread = NULL;
  status = ZwOpenProcess(&process, PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_VM_OPERATION,
                         &attributes, &client);
  if (!NT_SUCCESS(status)) return status;
  status = copy(process, (PVOID)address, local, size, &done);
  ZwClose(process);
  /* A copy that stops early counts as a failure, so callers can rely on success meaning all `size`
     bytes were moved. */
  if (NT_SUCCESS(status) && done != size) status = STATUS_ACCESS_VIOLATION;
  return status;
}

/* ------------------------------------------------------------------------ */
/* The logical unit */

typedef struct {
  UCHAR status;
  UCHAR asc;
  const UCHAR* data;
  ULONG size;
} CdbResult;

/* Ends a command with check condition and no data. PassThrough later turns `asc` into sense bytes. */
static void Check(CdbResult* r, UCHAR asc) {
  r->status = SCSI_STATUS_CHECK_CONDITION;
  r->asc = asc;
  r->data = NULL;
  r->size = 0;
}

/* Ends a command with data, cut to the allocation length of the CDB: a 96-byte reply with an
   allocation of 36 yields 36 bytes. Callers must rule out an absent reply first, since its size is
   only a marker and its bytes are NULL. */
static void Good(CdbResult* r, const Blob* reply, ULONG allocation) {
  r->status = 0;
  r->asc = 0;
  r->data = reply->bytes;
  r->size = reply->size < allocation ? reply->size : allocation;
}

/* The top three bits of a SCSI opcode give its group, and the group fixes the CDB length: 0x12 is
   group 0 with 6 bytes, 0x25 group 1 and 0x4D group 2 with 10. Other groups are treated as 6. */
static ULONG GroupLength(UCHAR opcode) {
  switch (opcode >> 5) {
    case 1:
    case 2:
      return 10;
    case 4:
      return 16;
    case 5:
      return 12;
    default:
      return 6;
  }
}

/* Plays the unit for one CDB. In the switch below, `break` means the opcode is known but asks for
   something the unit does not have, which ends in an invalid field; an unknown opcode returns from
   its own case. */
static void ExecuteCdb(const UnitEntry* u, const UCHAR* cdb, ULONG cdbLength, CdbResult* r) {
  ULONG i;
  const Blob* reply;
  if (cdbLength == 0) {
    Check(r, ASC_INVALID_OPCODE);
    return;
  }
  for (i = 0; i < u->checkCount; ++i) {
    /* The table stores opcodes as little-endian words, so the low byte of word i is at 4 * i. This
       test precedes the length check, so an opcode listed here is reported as invalid even when
       its CDB is too short. */
    if (u->checkOpcodes[4 * i] == cdb[0]) {
      Check(r, ASC_INVALID_OPCODE);
      return;
    }
  }
  if (cdbLength < GroupLength(cdb[0])) {
    Check(r, ASC_INVALID_FIELD_IN_CDB);
    return;
  }
  switch (cdb[0]) {
    case 0x00: /* TEST UNIT READY */
      r->status = 0;
      r->data = NULL;
      r->size = 0;
      return;
    case 0x12: /* INQUIRY */
      /* Bit 0 of byte 1 (EVPD) asks for a vital product data page. Without it the page code must
         be 0; with it only page 0x80, the serial number, is served. */
      if ((cdb[1] & 1) == 0) {
        if (cdb[2] != 0) break;
        reply = &u->reply[TLX_DOUBLE_UNIT_INQUIRY];
      } else {
        if (cdb[2] != 0x80) break;
        reply = &u->reply[TLX_DOUBLE_UNIT_SERIAL];
      }
      if (reply->size == TLX_DOUBLE_ABSENT) break;
      Good(r, reply, ((ULONG)cdb[3] << 8) | cdb[4]);
      return;
    case 0x1A: /* MODE SENSE(6) */
      reply = &u->reply[TLX_DOUBLE_UNIT_MODE_1C];
      /* The mask removes the page control bits above the page code: both 0x1C and 0x5C select page
         0x1C. The same applies to LOG SENSE below. */
      if ((cdb[2] & 0x3F) != 0x1C || reply->size == TLX_DOUBLE_ABSENT) break;
      Good(r, reply, cdb[4]);
      return;
    case 0x4D: /* LOG SENSE */
      reply = &u->reply[TLX_DOUBLE_UNIT_LOG_2F];
      if ((cdb[2] & 0x3F) != 0x2F || reply->size == TLX_DOUBLE_ABSENT) break;
      Good(r, reply, ((ULONG)cdb[7] << 8) | cdb[8]);
      return;
    case 0x25: /* READ CAPACITY(10) */
      reply = &u->reply[TLX_DOUBLE_UNIT_READ_CAPACITY];
      /* A missing capacity makes the command itself unknown, unlike a missing page, which is an
         invalid field. */
      if (reply->size == TLX_DOUBLE_ABSENT) {
        Check(r, ASC_INVALID_OPCODE);
        return;
      }
      /* READ CAPACITY(10) has no allocation length in its CDB; its answer is 8 bytes long. */
      Good(r, reply, 8);
      return;
    default:
      Check(r, ASC_INVALID_OPCODE);
      return;
  }
  Check(r, ASC_INVALID_FIELD_IN_CDB);
}

/* ------------------------------------------------------------------------ */
/* Requests */

static int Inside(ULONG_PTR offset, ULONG_PTR length, ULONG_PTR size) {
  return offset <= size && length <= size - offset;
}

/* Serves both pass-through forms: check the request, find the unit, run the CDB, then copy out
   data, sense and the updated header. A check condition from the unit is still STATUS_SUCCESS for
   the request; it shows in ScsiStatus and the sense bytes. */
static NTSTATUS PassThrough(PIRP irp, const Table* t, const DeviceEntry* d, int direct,
                            ULONG inSize, ULONG outSize) {
  /* Both forms share one layout; the pointer-sized field is an offset into
   * the system buffer in one and the caller's address in the other. */
  PUCHAR buffer = (PUCHAR)irp->AssociatedIrp.SystemBuffer;
  SCSI_PASS_THROUGH request;
  const UnitEntry* u;
  CdbResult result;
  UCHAR pathId, targetId, lun;
  /* `returned` becomes IoStatus.Information, the number of bytes handed back to the caller. It
     starts at the header and grows to the end of the furthest data or sense written. */
  ULONG moved = 0, senseCount = 0, returned = sizeof(SCSI_PASS_THROUGH);
  ULONG length;
  ULONG_PTR data;
  UCHAR sense[FIXED_SENSE_SIZE];
  NTSTATUS status;

  /* These two checks at compile time are what permits decoding the direct form through the
     SCSI_PASS_THROUGH structure. */
  C_ASSERT(sizeof(SCSI_PASS_THROUGH) == sizeof(SCSI_PASS_THROUGH_DIRECT));
  C_ASSERT(FIELD_OFFSET(SCSI_PASS_THROUGH, DataBufferOffset) ==
           FIELD_OFFSET(SCSI_PASS_THROUGH_DIRECT, DataBuffer));
  if (d->routeError) return StatusOfError(d->routeError);
  if (inSize < sizeof request || !buffer) return STATUS_INVALID_PARAMETER;
  /* Works on a copy, so data or sense written into the same system buffer later cannot change the
     fields still in use. */
  RtlCopyMemory(&request, buffer, sizeof request);
  if (request.Length != sizeof request || request.CdbLength > 16 ||
      request.DataIn > DATA_UNSPECIFIED || outSize < sizeof request) {
    return STATUS_INVALID_PARAMETER;
  }
  /* Offsets count from the start of the system buffer. Sense is written on the way out, so its
     range is measured against the output size. */
  if (request.SenseInfoLength > 0 &&
      !Inside(request.SenseInfoOffset, request.SenseInfoLength, outSize)) {
    return STATUS_INVALID_PARAMETER;
  }
  length = request.DataTransferLength;
  data = request.DataBufferOffset;
  /* Outgoing data must lie in what the caller supplied, incoming data in what the caller can
     receive. */
  if (!direct && length > 0 &&
      !Inside(data, length, request.DataIn == DATA_OUT ? inSize : outSize)) {
    return STATUS_INVALID_PARAMETER;
  }
  if (direct && length > 0 && data == 0) return STATUS_INVALID_PARAMETER;
  /* A direct transfer goes only into a buffer aligned as the port requires. */
  if (direct && length > 0 && d->portPresent && (data & d->alignmentMask) != 0) {
    return STATUS_INVALID_PARAMETER;
  }
  /* Comes after the checks of the request, so a malformed request gets an invalid parameter even
     on a missing port. A missing port and a missing unit both look like a timeout. */
  if (!d->portPresent) return STATUS_IO_TIMEOUT;

  /* A drive's class driver sends the request to its own unit. */
  pathId = d->fixedAddress ? d->pathId : request.PathId;
  targetId = d->fixedAddress ? d->targetId : request.TargetId;
  lun = d->fixedAddress ? d->lun : request.Lun;
  u = FindUnit(t, d->port, pathId, targetId, lun);
  if (!u) return STATUS_IO_TIMEOUT;

  if (direct && length > 0 && request.DataIn == DATA_OUT) {
    /* The unit takes the data the caller sends; reading them shows the buffer is there. */
    PUCHAR copy = (PUCHAR)ExAllocatePoolWithTag(NonPagedPool, length, POOL_TAG);
    if (!copy) return STATUS_INSUFFICIENT_RESOURCES;
    status = CallerMemory(irp, data, copy, length, 0);
    ExFreePoolWithTag(copy, POOL_TAG);
    if (!NT_SUCCESS(status)) return status;
  }

  ExecuteCdb(u, request.Cdb, request.CdbLength, &result);
  /* The transfer is limited by the reply, already cut to the CDB's allocation length, and by the
     caller's buffer: an 8-byte reply into 512 bytes moves 8. For a check condition the size is 0
     and nothing moves. */
  if (request.DataIn != DATA_OUT) moved = result.size < length ? result.size : length;
  if (result.status == SCSI_STATUS_CHECK_CONDITION) {
    RtlZeroMemory(sense, sizeof sense);
    sense[0] = 0x70;
    sense[2] = SENSE_ILLEGAL_REQUEST;
    /* Additional sense length counts the bytes that follow byte 7: 18 - 8 = 10. */
    sense[7] = FIXED_SENSE_SIZE - 8;
    sense[12] = result.asc;
    /* A caller with a smaller sense buffer gets the leading part: with 8 bytes of room the ASC in
       byte 12 is not delivered. With 0 no sense is written. */
    senseCount =
        request.SenseInfoLength < FIXED_SENSE_SIZE ? request.SenseInfoLength : FIXED_SENSE_SIZE;
  }
  if (moved > 0) {
    if (direct) {
      status = CallerMemory(irp, data, (PVOID)result.data, moved, 1);
      if (!NT_SUCCESS(status)) return status;
    } else {
      RtlCopyMemory(buffer + data, result.data, moved);
      /* Data at offset 80 with 36 bytes moved raises the count to 116; without this the I/O
         manager would copy back only the header. */
      if (data + moved > returned) returned = (ULONG)(data + moved);
    }
  }
  if (senseCount > 0) {
    RtlCopyMemory(buffer + request.SenseInfoOffset, sense, senseCount);
    if (request.SenseInfoOffset + senseCount > returned) {
      returned = request.SenseInfoOffset + senseCount;
    }
  }
  /* The header is written after data and sense, so it reports the address really used, the sense
     bytes delivered and the bytes moved, and it prevails where an offset overlaps it. */
  request.ScsiStatus = result.status;
  request.PathId = pathId;
  request.TargetId = targetId;
  request.Lun = lun;
  request.SenseInfoLength = (UCHAR)senseCount;
  request.DataTransferLength = moved;
  RtlCopyMemory(buffer, &request, sizeof request);
  irp->IoStatus.Information = returned;
  return STATUS_SUCCESS;
}

/* Answers a query with the fixed bytes of the table. An error set for this reply comes first,
   before the buffer size is looked at. */
static NTSTATUS Reply(PIRP irp, const DeviceEntry* d, int which, ULONG outSize) {
  const Blob* reply = &d->reply[which];
  ULONG count = reply->size;
  if (d->replyError[which]) return StatusOfError(d->replyError[which]);
  if (which == TLX_DOUBLE_REPLY_GEOMETRY) {
    /* DISK_GEOMETRY: the buffer must hold one; a short reply is cut to it. */
    if (outSize < 24) return STATUS_BUFFER_TOO_SMALL;
    if (count > outSize) count = outSize;
  } else if (count > outSize) {
    return STATUS_BUFFER_TOO_SMALL;
  }
  if (count > 0) RtlCopyMemory(irp->AssociatedIrp.SystemBuffer, reply->bytes, count);
  irp->IoStatus.Information = count;
  return STATUS_SUCCESS;
}

/* VWIN32_DIOC_DOS_IOCTL with DIOC_REGISTERS (seven DWORDs: EBX, EDX, ECX,
 * EAX, EDI, ESI, flags), Int 21h AX=440Dh CX=086Fh: Get Drive Map Info for
 * drive BL (1 is A:) into the 16-byte DRIVE_MAP_INFO at EDX. */
#define VWIN32_DIOC_DOS_IOCTL 1
#define DIOC_REGISTERS_SIZE 28
#define CARRY_FLAG 1
#define DOS_INVALID_FUNCTION 0x01
#define DOS_INVALID_DATA 0x0D
#define DOS_INVALID_DRIVE 0x0F
#define DRIVE_MAP_INFO_SIZE 16

/* Reads a register from its bytes, lowest byte first; PutLe32 is the inverse. */
static ULONG GetLe(const UCHAR* at) {
  return at[0] | (at[1] << 8) | (at[2] << 16) | ((ULONG)at[3] << 24);
}

static void PutLe32(UCHAR* at, ULONG value) {
  at[0] = (UCHAR)value;
  at[1] = (UCHAR)(value >> 8);
  at[2] = (UCHAR)(value >> 16);
  at[3] = (UCHAR)(value >> 24);
}

/* Plays the DOS call for one drive. A DOS error is not a failed request: it returns STATUS_SUCCESS
   with the carry flag set and the error code in AX. The table supplies four bytes per drive in the
   reply slot that port devices use for inquiry data. */
static NTSTATUS DriveMapInfo(PIRP irp, const DeviceEntry* d, ULONG code, ULONG inSize,
                             ULONG outSize) {
  const UCHAR* in = (const UCHAR*)irp->AssociatedIrp.SystemBuffer;
  UCHAR regs[DIOC_REGISTERS_SIZE];
  UCHAR info[DRIVE_MAP_INFO_SIZE];
  PUCHAR out;
  const Blob* maps = &d->reply[TLX_DOUBLE_REPLY_INQUIRY_DATA];
  ULONG ebx, edx, ecx, eax, flags, drive, dosError = 0;
  NTSTATUS status;
  if (code != VWIN32_DIOC_DOS_IOCTL) return STATUS_INVALID_DEVICE_REQUEST;
  if (inSize < DIOC_REGISTERS_SIZE || outSize < DIOC_REGISTERS_SIZE || !in) {
    return STATUS_INVALID_PARAMETER;
  }
  RtlCopyMemory(regs, in, sizeof regs);
  ebx = GetLe(regs + 0);
  edx = GetLe(regs + 4);
  ecx = GetLe(regs + 8);
  eax = GetLe(regs + 12);
  /* Carry is cleared first, so that what the caller passed in cannot be taken for an error. */
  flags = GetLe(regs + 24) & ~(ULONG)CARRY_FLAG;
  drive = ebx & 0xFF;
  if ((eax & 0xFFFF) != 0x440D || (ecx & 0xFFFF) != 0x086F) {
    dosError = DOS_INVALID_FUNCTION;
  } else if (edx == 0 || !NT_SUCCESS(CallerMemory(irp, edx, info, sizeof info, 0)) ||
             info[0] < DRIVE_MAP_INFO_SIZE) {
    /* Also reached when the first byte of the caller's structure, its allocated length, is below
       16, as the full 16 bytes are written back later. */
    dosError = DOS_INVALID_DATA;
  } else if (drive < 1 || drive > 26 || maps->size < 4 * drive ||
             maps->bytes[4 * (drive - 1)] == 0) {
    dosError = DOS_INVALID_DRIVE;
  } else if (maps->bytes[4 * (drive - 1) + 2]) {
    return STATUS_UNSUCCESSFUL; /* the call fails */
  } else {
    /* A map that reports carry still leaves its bytes behind. */
    RtlZeroMemory(info + 1, sizeof info - 1);
    info[1] = DRIVE_MAP_INFO_SIZE;
    info[3] = maps->bytes[4 * (drive - 1) + 1];
    info[8] = 63; /* dmiPartitionStartRBA */
    status = CallerMemory(irp, edx, info, sizeof info, 1);
    if (!NT_SUCCESS(status)) return status;
    /* Set after the structure was written, so this case delivers both the bytes and the error. */
    if (maps->bytes[4 * (drive - 1) + 3]) dosError = DOS_INVALID_DRIVE;
  }
  if (dosError) {
    flags |= CARRY_FLAG;
    /* Replaces AX and keeps the upper half of EAX: 0x0000440D with error 0x0F becomes 0x0000000F. */
    eax = (eax & 0xFFFF0000u) | dosError;
  }
  PutLe32(regs + 12, eax);
  PutLe32(regs + 24, flags);
  /* The code's transfer type is METHOD_IN_DIRECT: the output buffer comes as an MDL. */
  out = irp->MdlAddress ? (PUCHAR)MmGetMdlVirtualAddress(irp->MdlAddress)
                        : (PUCHAR)irp->AssociatedIrp.SystemBuffer;
  if (!out) return STATUS_INVALID_PARAMETER;
  RtlCopyMemory(out, regs, sizeof regs);
  irp->IoStatus.Information = sizeof regs;
  return STATUS_SUCCESS;
}

/* Counts the request, then answers it from the table. `t` is read once and passed on, so the
   device entry and the unit found later belong together. */
static NTSTATUS ServeControl(PIRP irp, DeviceExtension* x, PIO_STACK_LOCATION stack) {
  const Table* t = current;
  const DeviceEntry* d = FindDevice(t, x->name);
  ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  ULONG inSize = stack->Parameters.DeviceIoControl.InputBufferLength;
  ULONG outSize = stack->Parameters.DeviceIoControl.OutputBufferLength;
  int counter;
  switch (code) {
    case IOCTL_SCSI_GET_INQUIRY_DATA:
      counter = TLX_DOUBLE_COUNT_INQUIRY_DATA;
      break;
    case IOCTL_SCSI_GET_CAPABILITIES:
      counter = TLX_DOUBLE_COUNT_CAPABILITIES;
      break;
    case IOCTL_SCSI_PASS_THROUGH:
      counter = TLX_DOUBLE_COUNT_PASS_THROUGH;
      break;
    case IOCTL_SCSI_PASS_THROUGH_DIRECT:
      counter = TLX_DOUBLE_COUNT_PASS_THROUGH_DIRECT;
      break;
    case IOCTL_DISK_GET_DRIVE_GEOMETRY:
      counter = TLX_DOUBLE_COUNT_GEOMETRY;
      break;
    default:
      counter = TLX_DOUBLE_COUNT_OTHER;
      break;
  }
  /* Counted before the device is looked up, so requests that are then refused show in the counters
     as well. */
  InterlockedIncrement(&x->counts[counter]);
  /* A handle opened under an earlier table can still arrive here after a new table has dropped or
     closed the name. */
  if (!d || !d->opens) return STATUS_DEVICE_NOT_CONNECTED;
  if (d->kind == TLX_DOUBLE_KIND_VWIN32) return DriveMapInfo(irp, d, code, inSize, outSize);
  switch (counter) {
    case TLX_DOUBLE_COUNT_INQUIRY_DATA:
      return Reply(irp, d, TLX_DOUBLE_REPLY_INQUIRY_DATA, outSize);
    case TLX_DOUBLE_COUNT_CAPABILITIES:
      return Reply(irp, d, TLX_DOUBLE_REPLY_CAPABILITIES, outSize);
    case TLX_DOUBLE_COUNT_GEOMETRY:
      return Reply(irp, d, TLX_DOUBLE_REPLY_GEOMETRY, outSize);
    case TLX_DOUBLE_COUNT_PASS_THROUGH:
    case TLX_DOUBLE_COUNT_PASS_THROUGH_DIRECT:
      return PassThrough(irp, t, d, counter == TLX_DOUBLE_COUNT_PASS_THROUGH_DIRECT, inSize,
                         outSize);
    default:
      return STATUS_INVALID_DEVICE_REQUEST;
  }
}

/* ------------------------------------------------------------------------ */
/* The control device */

/* The NT name of the link for a device name: "\DosDevices\scsi0:". */
static void LinkName(ULONG slot, const char* name) {
  static const WCHAR prefix[] = L"\\DosDevices\\";
  ULONG n = 0, i;
  for (i = 0; prefix[i]; ++i) servedLinkText[slot][n++] = prefix[i];
  for (i = 0; name[i] && n + 1 < 48; ++i) servedLinkText[slot][n++] = (WCHAR)(UCHAR)name[i];
  servedLinkText[slot][n] = 0;
  RtlInitUnicodeString(&servedLinks[slot], servedLinkText[slot]);
}

/* Creates the device object, then the link that makes the name openable. Runs within LoadTable,
   whose caller holds `loading`; that is what keeps the slot at servedCount free for it. */
static NTSTATUS CreateServedDevice(PDRIVER_OBJECT driver, const char* name) {
  WCHAR text[48];
  UNICODE_STRING deviceName;
  PDEVICE_OBJECT device;
  DeviceExtension* x;
  NTSTATUS status;
  static const WCHAR prefix[] = L"\\Device\\TlxDouble_";
  ULONG n = 0, i;
  if (servedCount >= TLX_DOUBLE_MAX_DEVICES) return STATUS_INSUFFICIENT_RESOURCES;
  for (i = 0; prefix[i]; ++i) text[n++] = prefix[i];
  /* ':' is no character of a device object's name. */
  for (i = 0; name[i] && n + 1 < 48; ++i) text[n++] = name[i] == ':' ? L'_' : (WCHAR)(UCHAR)name[i];
  text[n] = 0;
  RtlInitUnicodeString(&deviceName, text);
  status = IoCreateDevice(driver, sizeof(DeviceExtension), &deviceName, FILE_DEVICE_CONTROLLER, 0,
                          FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  x = (DeviceExtension*)device->DeviceExtension;
  RtlZeroMemory(x, sizeof *x);
  RtlCopyMemory(x->name, name, TLX_DOUBLE_NAME_SIZE);
  device->Flags |= DO_BUFFERED_IO;
  /* The I/O manager clears this flag by itself only for devices created in DriverEntry. These are
     created later, and stay closed to opens until it is cleared here. */
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  LinkName(servedCount, name);
  /* PhysicalDrive0 and C: are Wine's own: the double takes them over. */
  IoDeleteSymbolicLink(&servedLinks[servedCount]);
  status = IoCreateSymbolicLink(&servedLinks[servedCount], &deviceName);
  if (!NT_SUCCESS(status)) {
    IoDeleteDevice(device);
    return status;
  }
  /* The slot is taken only after the link exists. After a failure servedCount is unchanged, and
     the next device reuses the slot and its link text. */
  served[servedCount++] = device;
  return STATUS_SUCCESS;
}

/* Searches the devices that exist, whereas FindDevice searches the entries of a table. */
static PDEVICE_OBJECT ServedDevice(const char* name) {
  ULONG i;
  for (i = 0; i < servedCount; ++i) {
    if (SameName(((DeviceExtension*)served[i]->DeviceExtension)->name, name)) return served[i];
  }
  return NULL;
}

/* Copies and parses the table, creates devices for names not yet served, and then makes the table
   current. A table that fails to parse is freed and leaves the running one in place. */
static NTSTATUS LoadTable(PDRIVER_OBJECT driver, const UCHAR* in, ULONG size) {
  Table* t;
  ULONG i;
  NTSTATUS status = STATUS_SUCCESS;
  if (size > TLX_DOUBLE_MAX_TABLE || !in) return STATUS_INVALID_PARAMETER;
  t = (Table*)ExAllocatePoolWithTag(NonPagedPool, sizeof *t, POOL_TAG);
  if (!t) return STATUS_INSUFFICIENT_RESOURCES;
  RtlZeroMemory(t, sizeof *t);
  t->raw = (UCHAR*)ExAllocatePoolWithTag(NonPagedPool, size ? size : 1, POOL_TAG);
  if (!t->raw) {
    ExFreePoolWithTag(t, POOL_TAG);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  /* The request's buffer is gone once the request completes, and the parsed entries point into the
     bytes, so the table needs its own copy. */
  RtlCopyMemory(t->raw, in, size);
  if (!ParseTable(t, size)) {
    ExFreePoolWithTag(t->raw, POOL_TAG);
    ExFreePoolWithTag(t, POOL_TAG);
    return STATUS_INVALID_PARAMETER;
  }
  /* Every name of any table loaded keeps its device; one the new table lacks fails to open. */
  for (i = 0; i < t->deviceCount && NT_SUCCESS(status); ++i) {
    if (!ServedDevice(t->devices[i].name)) status = CreateServedDevice(driver, t->devices[i].name);
  }
  /* The link to the old table must be set before the exchange, as the new one is visible to other
     requests from then on. */
  t->previous = current;
  (void)InterlockedExchangePointer((PVOID volatile*)&current, t);
  return status;
}

/* Writes one record per served device in order of creation: the name, then its counters as 32-bit
   values. Devices whose name the current table lacks are included. With no device served it
   succeeds with 0 bytes. */
static NTSTATUS GetCounters(PIRP irp, ULONG outSize) {
  PUCHAR out = (PUCHAR)irp->AssociatedIrp.SystemBuffer;
  ULONG i, c, at = 0;
  if (outSize < servedCount * TLX_DOUBLE_COUNTER_RECORD_SIZE) return STATUS_BUFFER_TOO_SMALL;
  for (i = 0; i < servedCount; ++i) {
    DeviceExtension* x = (DeviceExtension*)served[i]->DeviceExtension;
    RtlCopyMemory(out + at, x->name, TLX_DOUBLE_NAME_SIZE);
    at += TLX_DOUBLE_NAME_SIZE;
    for (c = 0; c < TLX_DOUBLE_COUNTS; ++c, at += 4) {
      ULONG v = (ULONG)x->counts[c];
      RtlCopyMemory(out + at, &v, 4);
    }
  }
  irp->IoStatus.Information = at;
  return STATUS_SUCCESS;
}

static NTSTATUS Control(PDEVICE_OBJECT device, PIRP irp, PIO_STACK_LOCATION stack) {
  ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  NTSTATUS status;
  if (code == TLX_DOUBLE_IOCTL_GET_COUNTERS) {
    return GetCounters(irp, stack->Parameters.DeviceIoControl.OutputBufferLength);
  }
  if (code != TLX_DOUBLE_IOCTL_LOAD_TABLE) return STATUS_INVALID_DEVICE_REQUEST;
  /* Admits one loader at a time, since LoadTable changes servedCount, the served arrays and
     `current`. A second one is told the device is busy instead of waiting. */
  if (InterlockedCompareExchange(&loading, 1, 0) != 0) return STATUS_DEVICE_BUSY;
  status = LoadTable(device->DriverObject, (const UCHAR*)irp->AssociatedIrp.SystemBuffer,
                     stack->Parameters.DeviceIoControl.InputBufferLength);
  InterlockedExchange(&loading, 0);
  return status;
}

/* ------------------------------------------------------------------------ */
/* Dispatch */

static NTSTATUS Complete(PIRP irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  if (!NT_SUCCESS(status)) irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

/* Single entry point for the request types the driver registers, for the control device and served
   devices alike. Handlers set IoStatus.Information themselves when they return data; it starts at
   0 here. */
static NTSTATUS WINAPI Dispatch(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  DeviceExtension* x = (DeviceExtension*)device->DeviceExtension;
  irp->IoStatus.Information = 0;
  switch (stack->MajorFunction) {
    case IRP_MJ_CREATE:
      if (x->control) return Complete(irp, STATUS_SUCCESS);
      /* Opens are counted even when refused, so a test can see that a missing device was tried. */
      InterlockedIncrement(&x->counts[TLX_DOUBLE_COUNT_CREATE]);
      {
        const DeviceEntry* d = FindDevice(current, x->name);
        return Complete(irp, d && d->opens ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND);
      }
    case IRP_MJ_CLOSE:
      if (!x->control) InterlockedIncrement(&x->counts[TLX_DOUBLE_COUNT_CLOSE]);
      return Complete(irp, STATUS_SUCCESS);
    case IRP_MJ_CLEANUP:
      return Complete(irp, STATUS_SUCCESS);
    case IRP_MJ_DEVICE_CONTROL:
      return Complete(irp, x->control ? Control(device, irp, stack) : ServeControl(irp, x, stack));
    default:
      return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
  }
}

/* Set by DriverEntry and needed again by Unload. Its text is a string literal, which lives as long
   as the driver image. */
static UNICODE_STRING controlLink;

/* Removes links and devices first and frees the tables afterwards, following `previous` from the
   newest to the oldest. */
static void WINAPI Unload(PDRIVER_OBJECT driver) {
  ULONG i;
  Table* t = current;
  for (i = 0; i < servedCount; ++i) {
    IoDeleteSymbolicLink(&servedLinks[i]);
    IoDeleteDevice(served[i]);
  }
  /* Served devices are gone by now, so the loop after this line deletes the control device.
     IoDeleteDevice takes a device off the driver's list, which is what ends the loop. */
  IoDeleteSymbolicLink(&controlLink);
  while (driver->DeviceObject) IoDeleteDevice(driver->DeviceObject);
  current = NULL;
  while (t) {
    /* Read before the table that holds it is freed. */
    Table* previous = t->previous;
    ExFreePoolWithTag(t->raw, POOL_TAG);
    ExFreePoolWithTag(t, POOL_TAG);
    t = previous;
  }
}

/* Sets up dispatching and the control device only; served devices appear when the first table is
   loaded. A missing memory call does not stop the driver from loading, as requests that need none
   still work. */
NTSTATUS WINAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  UNICODE_STRING name;
  PDEVICE_OBJECT device;
  NTSTATUS status;
  (void)registryPath;
  FindMemoryCalls();
  driver->MajorFunction[IRP_MJ_CREATE] = Dispatch;
  driver->MajorFunction[IRP_MJ_CLOSE] = Dispatch;
  driver->MajorFunction[IRP_MJ_CLEANUP] = Dispatch;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = Dispatch;
  driver->DriverUnload = Unload;
  RtlInitUnicodeString(&name, L"\\Device\\TlxDoubleControl");
  status = IoCreateDevice(driver, sizeof(DeviceExtension), &name, FILE_DEVICE_UNKNOWN, 0, FALSE,
                          &device);
  if (!NT_SUCCESS(status)) return status;
  RtlZeroMemory(device->DeviceExtension, sizeof(DeviceExtension));
  ((DeviceExtension*)device->DeviceExtension)->control = 1;
  device->Flags |= DO_BUFFERED_IO;
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  RtlInitUnicodeString(&controlLink, L"\\DosDevices\\TlxDoubleControl");
  status = IoCreateSymbolicLink(&controlLink, &name);
  /* DriverUnload is not called for a driver whose entry fails, so the device has to be deleted
     here. */
  if (!NT_SUCCESS(status)) IoDeleteDevice(device);
  return status;
}
