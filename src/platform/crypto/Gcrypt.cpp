// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/crypto/Gcrypt.h"

#include <gcrypt.h>

#include <mutex>

void EnsureGcrypt()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gcry_check_version(GCRYPT_VERSION);
        // Keys live in ordinary memory like the rest of the program's data; the locked pool
        // would only add warnings for an unprivileged user.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}
