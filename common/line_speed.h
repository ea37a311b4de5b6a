// Line speeds without a termios constant (14400, 28800...): Linux sets any speed through
// termios2 and BOTHER, which <termios.h> cannot declare, hence this small unit of its own.
#pragma once

namespace tolvo {

// Sets input and output speed of the terminal `fd` to `baud`; 0 or the errno.
int SetAnyLineSpeed(int fd, int baud);

}  // namespace tolvo
