// macOS's <sys/acl.h>: the extended access lists and their _np calls (see ../apple.hpp).
#pragma once

#include <sys/types.h>

extern "C" {
typedef struct _acl* acl_t;
typedef enum { ACL_TYPE_EXTENDED = 0x00000100, ACL_TYPE_ACCESS = 0x00000000 } acl_type_t;
acl_t acl_get_fd_np(int fd, acl_type_t type);
int acl_set_fd_np(int fd, acl_t acl, acl_type_t type);
acl_t acl_init(int count);
acl_t acl_from_text(const char* buf);
char* acl_to_text(acl_t acl, ssize_t* len);
int acl_free(void* obj);
}
