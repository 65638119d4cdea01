/* slow-tls-server: a TLS server that never finishes its handshake. It listens
 * on 127.0.0.1 (an ephemeral port, printed as "listening PORT"), reads each
 * client's hello, announces a handshake record and then sends its bytes one
 * at a time, so that the client stays busy inside its TLS library reading
 * them. It prints "client" for every connection and serves one at a time. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

int main(void) {
    signal(SIGPIPE, SIG_IGN);
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr = {0};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (listener < 0 || bind(listener, (struct sockaddr*)&addr, sizeof addr) != 0 || listen(listener, 8) != 0 ||
        getsockname(listener, (struct sockaddr*)&addr, &length) != 0) {
        perror("slow-tls-server");
        return 1;
    }
    printf("listening %d\n", ntohs(addr.sin_port));
    fflush(stdout);
    for (;;) {
        int client = accept(listener, NULL, NULL);
        if (client < 0) continue;
        int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char hello[16384];
        if (recv(client, hello, sizeof hello, 0) > 0) {
            printf("client\n");
            fflush(stdout);
            /* A handshake record of 16 KiB, of which one byte arrives every 200 us. */
            const unsigned char header[] = {0x16, 0x03, 0x03, 0x40, 0x00};
            const unsigned char filler = 0x02;
            const struct timespec pause = {0, 200000};
            if (send(client, header, sizeof header, 0) == (ssize_t)sizeof header) {
                for (int i = 0; i < 16383 && send(client, &filler, 1, 0) == 1; ++i) nanosleep(&pause, NULL);
            }
        }
        close(client);
    }
}
