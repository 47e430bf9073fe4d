import QtQuick
import Telvora

// The error view for a lost connection: titled "Falha de conexao" with a
// wifi-off icon; the screen gives the message and the retry action.
AppErrorState {
    title: "Falha de conexao"
    iconName: "wifi_off"
    sliver: false
}
