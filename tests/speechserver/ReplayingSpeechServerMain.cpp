// replaying_speech_server SCRIPT.json [PORT]: serves a scripted speech-server conversation on
// 127.0.0.1 (port 2700 unless told) until interrupted; see ReplayingSpeechServer::Script::load
// for the script.
#include "speechserver/ReplayingSpeechServer.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: replaying_speech_server SCRIPT.json [PORT]\n";
        return 2;
    }
    try {
        // Blocked before the server's thread starts, so that only sigwait sees them.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

        const auto port = argc == 3 ? std::stoi(argv[2]) : 2700;
        orvane::testing::ReplayingSpeechServer server(orvane::testing::ReplayingSpeechServer::Script::load(argv[1]), static_cast<std::uint16_t>(port));
        std::cout << "replaying " << argv[1] << " on " << server.address() << std::endl;
        int signal = 0;
        sigwait(&stopSignals, &signal);
    } catch (const std::exception& e) {
        std::cerr << "replaying_speech_server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
