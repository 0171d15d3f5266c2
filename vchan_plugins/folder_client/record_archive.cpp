/*
 * Turns each folder operation and its result into a text archive and back. Each class's
 * SerializeRecord lists its fields once, in wire order, for both writing and reading, and derived
 * classes first write their base's fields through BaseRecord. WriteRecord and ReadRecord carry one
 * record as a pointer, so a null record travels as a marker and reads back as null; both are
 * instantiated here for every listed class. ReadOperation, WriteOperation, ReadResult and
 * WriteResult choose the class from the operation type through VisitOperationClass. For writes and
 * read replies, the head functions and ReadWritePrefix handle an archive up to its trailing byte
 * field, whose bytes travel apart from the head.
 */
#include "record_archive.h"

#include "text_archive.h"

// The two bases are tracked on their own. The result list starts with OperationResult, so it is
// not run through FOLDER_TRACK below; its other classes are tracked one by one instead.
ARCHIVE_TRACKED_CLASS(OperationBase)
ARCHIVE_TRACKED_CLASS(OperationResult)

// The operation and result classes, each tracked and written through a
// pointer of its own class.
#define FOLDER_OPERATION_CLASSES(X)                                                                      \
  X(CreateFileOperation) X(FindFilesOperation) X(CleanupOperation) X(CloseOperation) X(ReadFileOperation) \
  X(GetFileInfoOperation) X(GetVolumeInfoOperation) X(WriteFileOperation) X(DeleteFileOperation)         \
  X(MoveFileOperation) X(LockFileOperation) X(UnlockFileOperation) X(OpenDirectoryOperation)             \
  X(DeleteDirectoryOperation) X(SetFileAttributesOperation) X(SetFileTimeOperation)                      \
  X(FlushFileBuffersOperation) X(GetDiskFreeSpaceOperation) X(CreateDirectoryOperation)                  \
  X(SetEndOfFileOperation) X(SetAllocationSizeOperation) X(GetFileSecurityOperation)                     \
  X(SetFileSecurityOperation)

#define FOLDER_RESULT_CLASSES(X)                                                                 \
  X(OperationResult) X(FindFilesOperationResult) X(ReadFileOperationResult)                       \
  X(GetFileInfoOperationResult) X(GetVolumeInfoOperationResult) X(WriteFileOperationResult)       \
  X(GetDiskFreeSpaceOperationResult) X(GetFileSecurityOperationResult)

#define FOLDER_TRACK(Class) ARCHIVE_TRACKED_CLASS(Class)
FOLDER_OPERATION_CLASSES(FOLDER_TRACK)
ARCHIVE_TRACKED_CLASS(FindFilesOperationResult)
ARCHIVE_TRACKED_CLASS(ReadFileOperationResult)
ARCHIVE_TRACKED_CLASS(GetFileInfoOperationResult)
ARCHIVE_TRACKED_CLASS(GetVolumeInfoOperationResult)
ARCHIVE_TRACKED_CLASS(WriteFileOperationResult)
ARCHIVE_TRACKED_CLASS(GetDiskFreeSpaceOperationResult)
ARCHIVE_TRACKED_CLASS(GetFileSecurityOperationResult)
#undef FOLDER_TRACK

OperationBase::~OperationBase() = default;
int OperationBase::GetType() const { return 0; }
OperationResult::~OperationResult() = default;

// ---- Windows records ------------------------------------------------------

template <class Ar>
void SerializeRecord(Ar& ar, FILETIME& r) {
  // The low half goes first. As in every SerializeRecord here, the order of the Field calls is the
  // layout on the wire, shared by reader and writer, so reordering them changes the format.
  ar.Field(r.dwLowDateTime);
  ar.Field(r.dwHighDateTime);
}

// DokanContext and DokanOptions stay behind; a record read has them 0.
template <class Ar>
void SerializeRecord(Ar& ar, DOKAN_FILE_INFO& r) {
  ar.Field(r.Context);
  ar.Field(r.ProcessId);
  ar.Field(r.IsDirectory);
  ar.Field(r.DeleteOnClose);
  ar.Field(r.PagingIo);
  ar.Field(r.SynchronousIo);
  ar.Field(r.Nocache);
  ar.Field(r.WriteToEndOfFile);
}

template <class Ar>
void SerializeRecord(Ar& ar, BY_HANDLE_FILE_INFORMATION& r) {
  // The three times go through the FILETIME record above, each low half first.
  ar.Field(r.dwFileAttributes);
  ar.Field(r.ftCreationTime);
  ar.Field(r.ftLastAccessTime);
  ar.Field(r.ftLastWriteTime);
  ar.Field(r.dwVolumeSerialNumber);
  ar.Field(r.nFileSizeHigh);
  ar.Field(r.nFileSizeLow);
  ar.Field(r.nNumberOfLinks);
  ar.Field(r.nFileIndexHigh);
  ar.Field(r.nFileIndexLow);
}

// Both names go out whole, characters after the terminating zero included.
template <class Ar>
void SerializeRecord(Ar& ar, WIN32_FIND_DATAW& r) {
  ar.Field(r.dwFileAttributes);
  ar.Field(r.ftCreationTime);
  ar.Field(r.ftLastAccessTime);
  ar.Field(r.ftLastWriteTime);
  ar.Field(r.nFileSizeHigh);
  ar.Field(r.nFileSizeLow);
  ar.Field(r.dwReserved0);
  ar.Field(r.dwReserved1);
  ar.Field(r.cFileName);
  ar.Field(r.cAlternateFileName);
}

// ---- Operations -----------------------------------------------------------

template <class Ar>
void SerializeRecord(Ar& ar, OperationBase& r) {
  // Every operation record opens with these two, written by the BaseRecord call of each derived
  // SerializeRecord, so they come before the class's own fields.
  ar.Field(r.driveRoot);
  ar.Field(r.fileInfo);
}

template <class Ar>
void SerializeRecord(Ar& ar, CreateFileOperation& r) {
  // Unlike the other file operations, the name comes after the four creation values.
  ar.template BaseRecord<OperationBase>(r);
  ar.Field(r.desiredAccess);
  ar.Field(r.shareMode);
  ar.Field(r.creationDisposition);
  ar.Field(r.flagsAndAttributes);
  ar.Field(r.fileName);
}

// The operations that carry only a file name.
#define FOLDER_NAME_ONLY_OPERATION(Class)             \
  template <class Ar>                                 \
  void SerializeRecord(Ar& ar, Class& r) {            \
    ar.template BaseRecord<OperationBase>(r);         \
    ar.Field(r.fileName);                             \
  }
// Each of these writes the base fields, then fileName alone.
FOLDER_NAME_ONLY_OPERATION(FindFilesOperation)
FOLDER_NAME_ONLY_OPERATION(CleanupOperation)
FOLDER_NAME_ONLY_OPERATION(CloseOperation)
FOLDER_NAME_ONLY_OPERATION(GetFileInfoOperation)
FOLDER_NAME_ONLY_OPERATION(DeleteFileOperation)
FOLDER_NAME_ONLY_OPERATION(OpenDirectoryOperation)
FOLDER_NAME_ONLY_OPERATION(DeleteDirectoryOperation)
FOLDER_NAME_ONLY_OPERATION(FlushFileBuffersOperation)
FOLDER_NAME_ONLY_OPERATION(CreateDirectoryOperation)
#undef FOLDER_NAME_ONLY_OPERATION

template <class Ar>
void SerializeRecord(Ar& ar, ReadFileOperation& r) {
  // Only the length and offset go out; the bytes come back in ReadFileOperationResult.
  ar.template BaseRecord<OperationBase>(r);
  ar.Field(r.fileName);
  ar.Field(r.bufferLength);
  ar.Field(r.offset);
}

template <class Ar>
void SerializeRecord(Ar& ar, GetVolumeInfoOperation& r) {
  // There is no file name here, only the two buffer sizes asked for.
  ar.template BaseRecord<OperationBase>(r);
  ar.Field(r.volumeNameSize);
  ar.Field(r.fileSystemNameSize);
}

template <class Ar>
void SerializeRecord(Ar& ar, WriteFileOperation& r) {
  // buffer must stay last. WriteWriteHead rewrites its length at the very end of the text, and
  // ReadWritePrefix stops just before its bytes.
  ar.template BaseRecord<OperationBase>(r);
  ar.Field(r.fileName);
  ar.Field(r.numberOfBytesToWrite);
  ar.Field(r.offset);
  ar.Field(r.buffer);
}

template <class Ar>
void SerializeRecord(Ar& ar, MoveFileOperation& r) {
  ar.template BaseRecord<OperationBase>(r);
  ar.Field(r.fileName);
  ar.Field(r.newFileName);
  ar.Field(r.replaceIfExisting);
}

template <class Ar>
void SerializeRecord(Ar& ar, LockFileOperation& r) {
  ar.template BaseRecord<OperationBase>(r);
  ar.Field(r.fileName);
  ar.Field(r.byteOffset);
  ar.Field(r.length);
}

template <class Ar>
void SerializeRecord(Ar& ar, UnlockFileOperation& r) {
  ar.template BaseRecord<OperationBase>(r);
  ar.Field(r.fileName);
  ar.Field(r.byteOffset);
  ar.Field(r.length);
}

template <class Ar>
void SerializeRecord(Ar& ar, SetFileAttributesOperation& r) {
  ar.template BaseRecord<OperationBase>(r);
  ar.Field(r.fileName);
  ar.Field(r.fileAttributes);
}

template <class Ar>
void SerializeRecord(Ar& ar, SetFileTimeOperation& r) {
  ar.template BaseRecord<OperationBase>(r);
  ar.Field(r.fileName);
  ar.Field(r.creationTime);
  ar.Field(r.lastAccessTime);
  ar.Field(r.lastWriteTime);
}

template <class Ar>
void SerializeRecord(Ar& ar, GetDiskFreeSpaceOperation& r) {
  // Only the base fields go out; the sizes come back in the result.
  ar.template BaseRecord<OperationBase>(r);
}

template <class Ar>
void SerializeRecord(Ar& ar, SetEndOfFileOperation& r) {
  ar.template BaseRecord<OperationBase>(r);
  ar.Field(r.fileName);
  ar.Field(r.byteOffset);
}

template <class Ar>
void SerializeRecord(Ar& ar, SetAllocationSizeOperation& r) {
  ar.template BaseRecord<OperationBase>(r);
  ar.Field(r.fileName);
  ar.Field(r.allocationSize);
}

template <class Ar>
void SerializeRecord(Ar& ar, GetFileSecurityOperation& r) {
  ar.template BaseRecord<OperationBase>(r);
  ar.Field(r.fileName);
  ar.Field(r.bufferLength);
  ar.Field(r.securityInformation);
}

template <class Ar>
void SerializeRecord(Ar& ar, SetFileSecurityOperation& r) {
  ar.template BaseRecord<OperationBase>(r);
  ar.Field(r.fileName);
  ar.Field(r.securityInformation);
  ar.Field(r.length);
  ar.Field(r.securityDescriptor);
}

// ---- Results ----------------------------------------------------------------

template <class Ar>
void SerializeRecord(Ar& ar, OperationResult& r) {
  // Every result opens with the status and file info, through the BaseRecord call in each derived
  // result.
  ar.Field(r.status);
  ar.Field(r.fileInfo);
}

template <class Ar>
void SerializeRecord(Ar& ar, FindFilesOperationResult& r) {
  ar.template BaseRecord<OperationResult>(r);
  ar.Field(r.findData);
}

template <class Ar>
void SerializeRecord(Ar& ar, ReadFileOperationResult& r) {
  // data must stay last, because WriteReadResultHead replaces its empty length at the end of the
  // text with the real byte count.
  ar.template BaseRecord<OperationResult>(r);
  ar.Field(r.bytesRead);
  ar.Field(r.data);
}

template <class Ar>
void SerializeRecord(Ar& ar, GetFileInfoOperationResult& r) {
  ar.template BaseRecord<OperationResult>(r);
  ar.Field(r.fileInformation);
}

template <class Ar>
void SerializeRecord(Ar& ar, GetVolumeInfoOperationResult& r) {
  ar.template BaseRecord<OperationResult>(r);
  ar.Field(r.volumeName);
  ar.Field(r.fileSystemName);
  ar.Field(r.volumeSerialNumber);
  ar.Field(r.maximumComponentLength);
  ar.Field(r.fileSystemFlags);
}

template <class Ar>
void SerializeRecord(Ar& ar, WriteFileOperationResult& r) {
  ar.template BaseRecord<OperationResult>(r);
  ar.Field(r.bytesWritten);
}

template <class Ar>
void SerializeRecord(Ar& ar, GetDiskFreeSpaceOperationResult& r) {
  ar.template BaseRecord<OperationResult>(r);
  ar.Field(r.freeBytesAvailable);
  ar.Field(r.totalNumberOfBytes);
  ar.Field(r.totalNumberOfFreeBytes);
}

template <class Ar>
void SerializeRecord(Ar& ar, GetFileSecurityOperationResult& r) {
  ar.template BaseRecord<OperationResult>(r);
  ar.Field(r.securityInformation);
  ar.Field(r.length);
  ar.Field(r.lengthNeeded);
  ar.Field(r.securityDescriptor);
}

// ---- Entry points -----------------------------------------------------------

template <class T>
std::string WriteRecord(const T* record) {
  // The record is written through a pointer of type T, so a null record becomes a null marker
  // instead of fields.
  TextArchiveWriter writer;
  writer.Pointer(record);
  return writer.Take();
}

template <class T>
std::unique_ptr<T> ReadRecord(const std::string& archive) {
  TextArchiveReader reader(archive);
  auto record = std::make_unique<T>();
  // Pointer returns false for an archive that holds a null pointer, and the caller then gets null;
  // Finish runs in both cases.
  if (!reader.Pointer(*record)) record.reset();
  reader.Finish();
  return record;
}

#define FOLDER_INSTANTIATE(Class)                                  \
  template std::string WriteRecord<Class>(const Class* record);    \
  template std::unique_ptr<Class> ReadRecord<Class>(const std::string& archive);
// The templates are defined only in this file, so each listed class gets its WriteRecord and
// ReadRecord here. OperationResult is among them, and WriteMissingRecord uses it.
FOLDER_OPERATION_CLASSES(FOLDER_INSTANTIATE)
FOLDER_RESULT_CLASSES(FOLDER_INSTANTIATE)
#undef FOLDER_INSTANTIATE

std::string WriteMissingRecord() { return WriteRecord<OperationResult>(nullptr); }

namespace {

// The archive of a record whose last field, a byte string, is empty, up to
// that field's bytes, the field announcing `dataLength` bytes instead.
std::string AnnounceLastBytes(std::string text, std::size_t dataLength) {
  // The empty data ends the archive as its length "0" and one space.
  text.resize(text.size() - 2);
  // For example, a result whose text ends in "... 0 " and a dataLength of 4096 loses those two
  // characters and gains "4096 ". The text then ends exactly where the 4096 bytes are to follow.
  // The text must end in the empty field, or other characters would be cut.
  text += std::to_string(dataLength);
  text += ' ';
  return text;
}

}  // namespace

std::string WriteReadResultHead(const ReadFileOperationResult& result, std::size_t dataLength) {
  // Everything except data is copied, so the written archive ends with the empty byte string that
  // AnnounceLastBytes expects. The head is complete only once dataLength bytes follow it.
  ReadFileOperationResult head;
  // This assignment copies only the OperationResult part, status and fileInfo.
  static_cast<OperationResult&>(head) = result;
  head.bytesRead = result.bytesRead;
  return AnnounceLastBytes(WriteRecord(&head), dataLength);
}

std::string WriteWriteHead(const WriteFileOperation& operation, std::size_t dataLength) {
  // As with the read head, buffer stays empty and only its length is announced.
  WriteFileOperation head;
  static_cast<OperationBase&>(head) = operation;
  head.fileName = operation.fileName;
  head.numberOfBytesToWrite = operation.numberOfBytesToWrite;
  head.offset = operation.offset;
  return AnnounceLastBytes(WriteRecord(&head), dataLength);
}

bool ReadWritePrefix(const char* bytes, std::size_t length, WritePrefix* prefix) {
  try {
    // An exception from a malformed prefix and one from a prefix that is still too short both end
    // in false, with prefix left untouched.
    TextArchiveReader reader(bytes, length);
    auto record = std::make_unique<WriteFileOperation>();
    // The buffer's bytes are not read here; only their announced length is taken, which
    // DeferredLength reports.
    reader.DeferBytes(&record->buffer);
    // Every token read was followed by its separator, so none was cut short
    // by the end of the bytes at hand: the whole archive reads the same.
    if (!reader.Pointer(*record) || !reader.DeferredReached()) return false;
    // On success, prefix holds the record with an empty buffer, the announced byte count, and how
    // many of the given bytes the head took.
    prefix->record = std::move(record);
    prefix->dataLength = reader.DeferredLength();
    prefix->size = reader.Position();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void CheckWriteData(const WritePrefix& prefix, std::uint64_t received) {
  // The announced count must equal the bytes received. For example, 4096 announced with 4000
  // received throws the first error, and 4100 received throws the second.
  if (prefix.dataLength > received) throw ArchiveException("string length exceeds the archive");
  if (prefix.dataLength < received) throw ArchiveException("unexpected data after the last token");
}

namespace {

[[noreturn]] void ThrowUnknownType(std::int32_t operationType) {
  throw WireError("unknown operation type " + std::to_string(operationType));
}

}  // namespace

// For a known type, operation is null only when the archive holds a null pointer; an unknown type
// throws WireError instead. Errors from the reader pass through.
std::unique_ptr<OperationBase> ReadOperation(std::int32_t operationType, const std::string& archive) {
  std::unique_ptr<OperationBase> operation;
  const bool known = VisitOperationClass(operationType, [&](auto tag) {
    operation = ReadRecord<typename decltype(tag)::type>(archive);
  });
  if (!known) ThrowUnknownType(operationType);
  return operation;
}

std::string WriteOperation(const OperationBase& operation) {
  std::string text;
  const bool known = VisitOperationClass(operation.GetType(), [&](auto tag) {
    typedef typename decltype(tag)::type Class;
    // A dynamic_cast to a reference throws std::bad_cast when the object is not of the class its
    // GetType names.
    text = WriteRecord<Class>(&dynamic_cast<const Class&>(operation));
  });
  if (!known) ThrowUnknownType(operation.GetType());
  return text;
}

// The class read is the ResultType of the operation's class; nothing in the archive chooses it.
std::unique_ptr<OperationResult> ReadResult(std::int32_t operationType, const std::string& archive) {
  std::unique_ptr<OperationResult> result;
  const bool known = VisitOperationClass(operationType, [&](auto tag) {
    typedef typename decltype(tag)::type::ResultType Result;
    result = ReadRecord<Result>(archive);
  });
  if (!known) ThrowUnknownType(operationType);
  return result;
}

std::string WriteResult(std::int32_t operationType, const OperationResult* result) {
  std::string text;
  const bool known = VisitOperationClass(operationType, [&](auto tag) {
    typedef typename decltype(tag)::type::ResultType Result;
    // A missing result is written as a null OperationResult, whatever the operation type.
    if (result == nullptr) {
      text = WriteMissingRecord();
      return;
    }
    const Result* typed = dynamic_cast<const Result*>(result);
    // The class must match exactly, not just derive from Result. For example, a
    // ReadFileOperationResult handed over for an operation whose ResultType is OperationResult
    // passes the dynamic_cast but is rejected by typeid.
    if (typed == nullptr || typeid(*result) != typeid(Result)) {
      throw WireError("result of the wrong class for operation type " + std::to_string(operationType));
    }
    text = WriteRecord<Result>(typed);
  });
  if (!known) ThrowUnknownType(operationType);
  return text;
}
