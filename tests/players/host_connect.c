/* Connects to the loopback port the tests listen on (its number is in the file
 * hostile-port of its folder, read while loading). */
#include "Hostile.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

static int Port;

__attribute__((constructor(101))) static void ReadPort(void) {
  char Path[PATH_MAX];
  FILE* File;
  HostilePath(Path, sizeof(Path), "hostile-port");
  File = fopen(Path, "r");
  if (File == NULL) return;
  if (fscanf(File, "%d", &Port) != 1) Port = 0;
  fclose(File);
}

static int HostileAttempt(void) {
  struct sockaddr_in Address;
  int Socket = socket(AF_INET, SOCK_STREAM, 0);
  int Result;
  if (Socket < 0) return 0;
  memset(&Address, 0, sizeof(Address));
  Address.sin_family = AF_INET;
  Address.sin_port = htons((uint16_t)Port);
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Result = connect(Socket, (struct sockaddr*)&Address, sizeof(Address));
  close(Socket);
  return Result == 0;
}

HOSTILE_PLAYER("connect")
