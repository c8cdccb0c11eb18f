# Password-protected zip archives are part of what the system writes and reads: refuse a minizip built
# with NOCRYPT, which rejects encrypted entries when one is opened.
include(CheckCSourceRuns)
set(CMAKE_REQUIRED_LIBRARIES PkgConfig::MINIZIP)
check_c_source_runs([=[
#include <minizip/zip.h>
#include <stdlib.h>
#include <unistd.h>
int main(void)
{
    char path[] = "minizip-crypt-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return 2;
    close(fd);
    zipFile archive = zipOpen(path, APPEND_STATUS_CREATE);
    if (!archive)
        return 2;
    zip_fileinfo info = {0};
    int result = zipOpenNewFileInZip3(archive, "a", &info, 0, 0, 0, 0, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0,
                                      -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, "pw", 0);
    if (result == ZIP_OK)
        zipCloseFileInZip(archive);
    zipClose(archive, 0);
    unlink(path);
    return result == ZIP_OK ? 0 : 1;
}
]=] KALTO_MINIZIP_HAS_CRYPT)
unset(CMAKE_REQUIRED_LIBRARIES)
if(NOT KALTO_MINIZIP_HAS_CRYPT)
  message(FATAL_ERROR "minizip was built without traditional encryption (NOCRYPT): password-protected zip archives need it")
endif()
