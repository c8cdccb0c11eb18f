/*
 * Turns numeric failure codes into messages a user can read, and raises them as file exceptions.
 * Two constant tables pair a code with a translation id and an English text, one for copy-engine
 * results and one for the platform's error numbers. Lookups walk a table from the top and wrap the
 * found row through the small text builders, which separate translatable wording from outside text
 * such as paths and system messages. Copy codes come back as text for the caller to embed, while
 * error numbers are thrown directly. Nothing here keeps state between calls.
 */
#include "Base/Files/FileErrorTexts.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/File.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"

#include <cerrno>
#include <string>

namespace KALTO
{
namespace
{
// One copy-engine result. The id is the key for translation and the English text is the wording
// supplied with it, so rewording the English leaves the key alone, while changing the id detaches
// existing translations.
struct CodeRow
{
    std::uint32_t code;
    char const* id;
    char const* english;
};

// Searched from top to bottom by CopyErrorText, so the order of rows does not matter as long as no
// code appears twice. The codes have gaps, for example between 0x80270005 and 0x80270009, so a
// row's position cannot be worked out from its code. Two different codes may share one English
// text; their ids still differ and can be translated apart.
constexpr CodeRow CopyRows[] = {
    {0x80270000u, "COPYENGINE_E_USER_CANCELLED", "User cancelled job"},
    {0x80270001u, "COPYENGINE_E_CANCELLED", "Engine wants to cancel job"},
    {0x80270002u, "COPYENGINE_E_REQUIRES_ELEVATION", "Need to elevate the process to complete the operation"},
    {0x80270003u, "COPYENGINE_E_SAME_FILE", "Source and destination file are the same"},
    {0x80270004u, "COPYENGINE_E_DIFF_DIR", "Trying to rename a file into a different location, use move instead"},
    {0x80270005u, "COPYENGINE_E_MANY_SRC_1_DEST", "One source specified, multiple destinations"},
    {0x80270009u, "COPYENGINE_E_DEST_SUBTREE", "The destination is a sub-tree of the source"},
    {0x8027000Au, "COPYENGINE_E_DEST_SAME_TREE", "The destination is the same folder as the source"},
    {0x8027000Bu, "COPYENGINE_E_FLD_IS_FILE_DEST", "Existing destination file with same name as folder"},
    {0x8027000Cu, "COPYENGINE_E_FILE_IS_FLD_DEST", "Existing destination folder with same name as file"},
    {0x8027000Du, "COPYENGINE_E_FILE_TOO_LARGE", "File too large for destination file system"},
    {0x8027000Eu, "COPYENGINE_E_REMOVABLE_FULL", "Removable Device is full"},
    {0x8027000Fu, "COPYENGINE_E_DEST_IS_RO_CD", "Destination is a Read-Only CDRom, possibly unformatted"},
    {0x80270010u, "COPYENGINE_E_DEST_IS_RW_CD", "Destination is a Read/Write CDRom, possibly unformatted"},
    {0x80270011u, "COPYENGINE_E_DEST_IS_R_CD", "Destination is a Recordable (AudioL) CDRom, possibly unformatted"},
    {0x80270012u, "COPYENGINE_E_DEST_IS_RO_DVD", "Destination is a Read-Only DVD, possibly unformatted"},
    {0x80270013u, "COPYENGINE_E_DEST_IS_RW_DVD", "Destination is a Read/Wrote DVD, possibly unformatted"},
    {0x80270014u, "COPYENGINE_E_DEST_IS_R_DVD", "Destination is a Recordable (AudioL) DVD, possibly unformatted"},
    {0x80270015u, "COPYENGINE_E_SRC_IS_RO_CD", "Source is a Read-Only CDRom, possibly unformatted"},
    {0x80270016u, "COPYENGINE_E_SRC_IS_RW_CD", "Source is a Read/Write CDRom, possibly unformatted"},
    {0x80270017u, "COPYENGINE_E_SRC_IS_R_CD", "Source is a Recordable (AudioL) CDRom, possibly unformatted"},
    {0x80270018u, "COPYENGINE_E_SRC_IS_RO_DVD", "Source is a Read-Only DVD, possibly unformatted"},
    {0x80270019u, "COPYENGINE_E_SRC_IS_RW_DVD", "Source is a Read/Wrote DVD, possibly unformatted"},
    {0x8027001Au, "COPYENGINE_E_SRC_IS_R_DVD", "Source is a Recordable (AudioL) DVD, possibly unformatted"},
    {0x8027001Bu, "COPYENGINE_E_INVALID_FILES_SRC", "Invalid source path"},
    {0x8027001Cu, "COPYENGINE_E_INVALID_FILES_DEST", "Invalid destination path"},
    {0x8027001Du, "COPYENGINE_E_PATH_TOO_DEEP_SRC",
     "Source Files within folders where the overall path is longer than MAX_PATH"},
    {0x8027001Eu, "COPYENGINE_E_PATH_TOO_DEEP_DEST",
     "Destination files would be within folders where the overall path is longer than MAX_PATH"},
    {0x8027001Fu, "COPYENGINE_E_ROOT_DIR_SRC", "Source is a root directory, cannot be moved or renamed"},
    {0x80270020u, "COPYENGINE_E_ROOT_DIR_DEST", "Destination is a root directory, cannot be renamed"},
    {0x80270021u, "COPYENGINE_E_ACCESS_DENIED_SRC", "Security problem on source"},
    {0x80270022u, "COPYENGINE_E_ACCESS_DENIED_DEST", "Security problem on destination"},
    {0x80270023u, "COPYENGINE_E_PATH_NOT_FOUND_SRC", "Source file does not exist, or is unavailable"},
    {0x80270024u, "COPYENGINE_E_PATH_NOT_FOUND_DEST", "Destination file does not exist, or is unavailable"},
    {0x80270025u, "COPYENGINE_E_NET_DISCONNECT_SRC", "Source file is on a disconnected network location"},
    {0x80270026u, "COPYENGINE_E_NET_DISCONNECT_DEST", "Destination file is on a disconnected network location"},
    {0x80270027u, "COPYENGINE_E_SHARING_VIOLATION_SRC", "Sharing Violation on source"},
    {0x80270028u, "COPYENGINE_E_SHARING_VIOLATION_DEST", "Sharing Violation on destination"},
    {0x80270029u, "COPYENGINE_E_ALREADY_EXISTS_NORMAL", "Destination exists, cannot replace"},
    {0x8027002Au, "COPYENGINE_E_ALREADY_EXISTS_READONLY",
     "Destination with read-only attribute exists, cannot replace"},
    {0x8027002Bu, "COPYENGINE_E_ALREADY_EXISTS_SYSTEM", "Destination with system attribute exists, cannot replace"},
    {0x8027002Cu, "COPYENGINE_E_ALREADY_EXISTS_FOLDER", "Destination folder exists, cannot replace"},
    {0x8027002Du, "COPYENGINE_E_STREAM_LOSS", "Secondary Stream information would be lost"},
    {0x8027002Eu, "COPYENGINE_E_EA_LOSS", "Extended Attributes would be lost"},
    {0x8027002Fu, "COPYENGINE_E_PROPERTY_LOSS", "Property would be lost"},
    {0x80270030u, "COPYENGINE_E_PROPERTIES_LOSS", "Properties would be lost"},
    {0x80270031u, "COPYENGINE_E_ENCRYPTION_LOSS", "Encryption would be lost"},
    {0x80270032u, "COPYENGINE_E_DISK_FULL", "Windows is reporting that the destination disk or device is full."},
    {0x80270033u, "COPYENGINE_E_DISK_FULL_CLEAN", "Windows is reporting that the destination disk or device is full"},
    {0x80270034u, "COPYENGINE_E_EA_NOT_SUPPORTED", "Volume does not support Extended Attributes"},
    {0x80270035u, "COPYENGINE_E_CANT_REACH_SOURCE", "Can't reach source folder"},
    {0x80270036u, "COPYENGINE_E_RECYCLE_FORCE_NUKE", "Recycling not available (usually turned offL)"},
    {0x80270037u, "COPYENGINE_E_RECYCLE_SIZE_TOO_BIG", "Item is too large for the recycle-bin"},
    {0x80270038u, "COPYENGINE_E_RECYCLE_PATH_TOO_LONG", "Folder is too deep to fit in the recycle-bin"},
    {0x8027003Au, "COPYENGINE_E_RECYCLE_BIN_NOT_FOUND", "Recycle bin could not be found or is unavailable"},
    {0x8027003Bu, "COPYENGINE_E_NEWFILE_NAME_TOO_LONG", "Name of the new file being created is too long"},
    {0x8027003Cu, "COPYENGINE_E_NEWFOLDER_NAME_TOO_LONG", "Name of the new folder being created is too long"},
    {0x8027003Du, "COPYENGINE_E_DIR_NOT_EMPTY", "The directory being processed is not empty"},
    {0x8027003Eu, "COPYENGINE_E_FAT_MAX_IN_ROOT",
     "A Fat drive can only store and rename a limited number of items on the root."},
    {0x8027003Fu, "COPYENGINE_E_ACCESSDENIED_READONLY", "The item cannot be modified because it is set to readonly."},
    {0x80270040u, "COPYENGINE_E_REDIRECTED_TO_WEBPAGE", "The server redirected the download request to a web page."},
    {0x80270041u, "COPYENGINE_E_SERVER_BAD_FILE_TYPE",
     "The server returned data with an unexpected MIME type or extension."},
    {0x80270042u, "COPYENGINE_E_INTERNET_ITEM_UNAVAILABLE",
     "The item is unavailable currently due to no internet connectivity"},
    {0x80270043u, "COPYENGINE_E_CANNOT_MOVE_FROM_RECYCLE_BIN",
     "The item cannot be moved out of the recycle bin, can perform other operations like restored/delete"},
    {0x80270044u, "COPYENGINE_E_CANNOT_MOVE_SHARED_FOLDER",
     "The item cannot be moved from a grouped folder to another shared folder"},
    {0x80270045u, "COPYENGINE_E_INTERNET_ITEM_STORAGE_PROVIDER_ERROR",
     "The item is unavailable currently due to storage provider being in error state"},
    {0x80270046u, "COPYENGINE_E_INTERNET_ITEM_STORAGE_PROVIDER_PAUSED",
     "The item is unavailable currently due to storage provider being paused"},
    {0x80270047u, "COPYENGINE_E_REQUIRES_EDP_CONSENT",
     "The file can only be copied if the user consents to override the EDP block"},
    {0x80270048u, "COPYENGINE_E_BLOCKED_BY_EDP_POLICY", "The file cannot be copied per EDP policy"},
    {0x80270049u, "COPYENGINE_E_REQUIRES_EDP_CONSENT_FOR_REMOVABLE_DRIVE",
     "The file can be copied as personal if the user consents to override the EDP block"},
    {0x8027004Au, "COPYENGINE_E_BLOCKED_BY_EDP_FOR_REMOVABLE_DRIVE",
     "The file can only be copied as work protected per EDP policy"},
    {0x8027004Bu, "COPYENGINE_E_RMS_REQUIRES_EDP_CONSENT_FOR_REMOVABLE_DRIVE",
     "The file can be copied as personal if the user consents to override the EDP block"},
    {0x8027004Cu, "COPYENGINE_E_RMS_BLOCKED_BY_EDP_FOR_REMOVABLE_DRIVE",
     "The file can only be copied as work protected per EDP policy"},
};

// One error number of the platform. The number is stored as the errno macro's value, so the table
// follows whatever numbering the platform headers define, and the id spells the name out so that
// translations do not depend on that numbering.
struct NumberRow
{
    int error;
    char const* id;
    char const* english;
};

// Keyed by the symbolic error numbers of this platform.
constexpr NumberRow OpenRows[] = {
    {EPERM, "file_error_EPERM", "Operation not permitted"},
    {ENOENT, "file_error_ENOENT", "No such file or directory"},
    {ESRCH, "file_error_ESRCH", "No such process"},
    {EINTR, "file_error_EINTR", "Interrupted function"},
    {EIO, "file_error_EIO", "I/O error"},
    {ENXIO, "file_error_ENXIO", "No such device or address"},
    {E2BIG, "file_error_E2BIG", "Argument list too long"},
    {ENOEXEC, "file_error_ENOEXEC", "Exec format error"},
    {EBADF, "file_error_EBADF", "Bad file number"},
    {ECHILD, "file_error_ECHILD", "No spawned processes"},
    {EAGAIN, "file_error_EAGAIN", "No more processes, not enough memory, or maximum nesting level reached"},
    {ENOMEM, "file_error_ENOMEM", "Not enough memory"},
    {EACCES, "file_error_EACCES", "Permission denied"},
    {EFAULT, "file_error_EFAULT", "Bad address"},
    {EBUSY, "file_error_EBUSY", "Device or resource busy"},
    {EEXIST, "file_error_EEXIST", "File exists"},
    {EXDEV, "file_error_EXDEV", "Cross-device link"},
    {ENODEV, "file_error_ENODEV", "No such device"},
    {ENOTDIR, "file_error_ENOTDIR", "Not a directory"},
    {EISDIR, "file_error_EISDIR", "Is a directory"},
    {EINVAL, "file_error_EINVAL", "Invalid argument"},
    {ENFILE, "file_error_ENFILE", "Too many files open in system"},
    {EMFILE, "file_error_EMFILE", "Too many open files"},
    {ENOTTY, "file_error_ENOTTY", "Inappropriate I/O control operation"},
    {EFBIG, "file_error_EFBIG", "File too large"},
    {ENOSPC, "file_error_ENOSPC", "No space left on device"},
    {ESPIPE, "file_error_ESPIPE", "Invalid seek"},
    {EROFS, "file_error_EROFS", "Read-only file system"},
    {EMLINK, "file_error_EMLINK", "Too many links"},
    {EPIPE, "file_error_EPIPE", "Broken pipe"},
    {EDOM, "file_error_EDOM", "Math argument"},
    {ERANGE, "file_error_ERANGE", "Result too large"},
    {EDEADLK, "file_error_EDEADLOCK", "Resource deadlock would occur"},
    {ENAMETOOLONG, "file_error_ENAMETOOLONG", "File name is too long"},
    {ENOLCK, "file_error_ENOLCK", "No locks available"},
    {ENOSYS, "file_error_ENOSYS", "Function not supported"},
    {ENOTEMPTY, "file_error_ENOTEMPTY", "Directory not empty"},
    {EILSEQ, "file_error_EILSEQ", "Illegal byte sequence"},
};
} // namespace

// The English text travels with the id, so a message has wording of its own even where it is
// looked up under a label. Placeholders such as "[file_a]" must stay spelled the same in the text
// and in the code that replaces them.
TranslatedString FileText(char const* id, char const* english)
{
    return TranslatedString(Translator::DefaultLabel(String(id)), String(english));
}

// Since the wording is also the key, correcting even one letter of such a text gives it a new
// label. Texts that are likely to be reworded are better served by the two-argument form.
TranslatedString FileText(char const* english)
{
    return FileText(english, english);
}

// Used for the values put into placeholders and for messages that come from the system, which have
// no label of their own.
TranslatedString Untranslated(String const& text)
{
    return TranslatedString(String(), text);
}

// Gives back a text and throws nothing, because callers put it inside a larger sentence about the
// copy or move that failed.
TranslatedString CopyErrorText(std::uint32_t code)
{
    for (CodeRow const& row : CopyRows)
    {
        if (row.code == code)
            return FileText(row.id, row.english);
    }
    // Reached when no row matched. The number is kept in the message so that an unlisted code can
    // still be traced.
    TranslatedString text =
        FileText("COPYENGINE_E_UNKNOWN", "Unknown Error Occurred while transferring file with code [error_code]");
    // The code is shown in decimal, unlike the hexadecimal of the table: 0x80270006, which has no
    // row, appears as 2150039558.
    text.replace(String("[error_code]"), Untranslated(String(static_cast<unsigned int>(code))));
    return text;
}

// Returns normally for 0 alone, so a caller can pass on a result without testing it first. A
// caller that already knows the operation failed needs its own throw after this call for the case
// where no number was reported, as File::open does.
void ThrowOnErrorNumber(File const& file, int error)
{
    if (error == 0)
        return;
    for (NumberRow const& row : OpenRows)
    {
        // A missing file is reported here as a generic exception with the ENOENT text, not as
        // FILE_DOES_NOT_EXIST; ThrowOnErrorCode is the one that makes that distinction.
        if (row.error == error)
            throw FileException(file, FileText(row.id, row.english), FileException::GENERIC_FILE_EXCEPTION);
    }
    // Numbers without a row still throw, with the text the application resource supplies for them,
    // so a nonzero error cannot pass unnoticed.
    throw FileException(file, ApplicationResource::GetErrorString(error), FileException::GENERIC_FILE_EXCEPTION);
}

// Separate from ThrowOnErrorNumber because moves and removals word some failures differently:
// EACCES speaks of access to the source, and ENOTDIR of a path that was not found. Cases that
// share an id with a row of OpenRows repeat its English text too, so a change to one wording has
// to be made in both places.
void ThrowOnErrorCode(File const& file, int error)
{
    switch (error)
    {
    case 0:
        return;
    // The one case with its own exception kind, which lets a handler tell a vanished file from
    // other failures without comparing texts.
    case ENOENT:
        throw FileException(file, FileException::FILE_DOES_NOT_EXIST);
    case ENOTDIR:
        throw FileException(file, FileText("ERROR_PATH_NOT_FOUND", "The specified path was not found."),
                            FileException::GENERIC_FILE_EXCEPTION);
    case EACCES:
        throw FileException(file, FileText("file_error_78", "Security settings denied access to the source."),
                            FileException::GENERIC_FILE_EXCEPTION);
    case ENOMEM:
        throw FileException(file, FileText("file_error_ENOMEM", "Not enough memory"),
                            FileException::GENERIC_FILE_EXCEPTION);
    // Three causes, one message: the operation is not allowed, the entry is in use, or it is a
    // program being executed. The user reads "Operation not permitted" for each.
    case EPERM:
    case EBUSY:
    case ETXTBSY:
        throw FileException(file, FileText("file_error_EPERM", "Operation not permitted"),
                            FileException::GENERIC_FILE_EXCEPTION);
    case EEXIST:
        throw FileException(file, FileText("file_error_EEXIST", "File exists"), FileException::GENERIC_FILE_EXCEPTION);
    // Arises when a folder that still holds entries is removed, or when a rename would replace
    // such a folder.
    case ENOTEMPTY:
        throw FileException(file, FileText("file_error_ENOTEMPTY", "Directory not empty"),
                            FileException::GENERIC_FILE_EXCEPTION);
    case ENAMETOOLONG:
        throw FileException(file, FileText("file_error_ENAMETOOLONG", "File name is too long"),
                            FileException::GENERIC_FILE_EXCEPTION);
    // Numbers outside the cases above carry the platform's own message. It is passed on
    // untranslated, because there is no id under which a translation could be found.
    default:
    {
        std::string const text = Platform::ErrorText(error);
        // Built from pointer and length, with the length narrowed to the 32-bit count that String
        // takes.
        throw FileException(file, Untranslated(String(text.data(), static_cast<unsigned int>(text.size()))),
                            FileException::GENERIC_FILE_EXCEPTION);
    }
    }
}
} // namespace KALTO
