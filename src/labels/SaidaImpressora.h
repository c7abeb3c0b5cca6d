#pragma once
// Where a filled label goes: a printer port or name as the stored settings hold it. The
// text leaves as UTF-8 bytes, unchanged; the print channels decide how (file, device, raw
// TCP printer, print queue) and bound the time a printer may take.

#include "print/PrintChannel.h"

#include <QString>

namespace labels {

// The print channels' settings, from the module's settings file:
//
//   [impressao]
//   tempo_limite_ms=5000            ; how long a printer may take to accept a label
//   tempo_limite_fila_ms=60000      ; how long a label sent straight to a queue may wait
//                                   ; for the printer while other jobs are not ahead of it
//   tempo_limite_status_ms=1500     ; how long a raw TCP printer may take to answer its
//                                   ; status query (0: never asked)
//   portas\size=2                   ; port names of the original workstations
//   portas\1\nome=LPT1
//   portas\1\destino=tcp://192.0.2.5:9100
//   portas\2\nome=COM1
//   portas\2\destino=/dev/ttyS0
platform::PrintChannelSettings configuracaoImpressao();

// What this thread's sends learnt since the count was last cleared: how many labels went
// out and how many of them the printer said it took. A label run clears it per label.
struct Entregas
{
    int enviadas = 0;
    int confirmadas = 0;
    QString motivoFalha; // why the first label that failed did (the port's own words)
    QString problemasImpressora; // what the printer said keeps it from printing, last said
};
Entregas& entregasDestaThread();
void registraEntrega(const platform::SendResult& resultado);
void registraFalhaEnvio(const QString& motivo);

// The process-wide current printer (a print queue), as the last raw print chose it; empty
// until then, which stands for the default queue.
QString impressoraAtual();

// What the user is told of a port whose send failed, by how far it got: the connection
// could not be opened ("Problemas ao abrir conexão com a porta <port> da impressora !"),
// the printer stopped taking the data ("A impressora da porta <port> parou de receber os
// dados !") or the connection could not be closed. The port's own words go to the print
// log (registraFalhaEnvio).
QString mensagemFalhaPorta(const QString& porta, const platform::Exception& erro);

// Sends one label: nothing when the text is blank; "GENERIC" (any case) to the first queue
// whose name contains "Generic"; "TSPRN" (exactly) to the current printer; any other port
// through the print channels, as one line (CR LF ended). A failure is raised with
// mensagemFalhaPorta's text. The hexadecimal flag is accepted and has no effect.
void EnviarParaImpressora(const QString& texto, const QString& porta, bool textoHexa = false);
void EnviarParaImpressora(const QString& texto, const QString& porta, const platform::PrintChannelSettings& settings);

// Sends the text as one raw job to the first print queue whose name contains the fragment
// (without regard to case), which becomes the current printer; with no such queue, to the
// current printer. Throws EPrintError when the job cannot be delivered.
void ImprimirRaw(const QString& fragmento, const QString& texto);
void ImprimirRaw(const QString& fragmento, const QString& texto, const platform::PrintChannelSettings& settings);

// The folder of this user's print files, ending in '/': "TAVRO-<user id>" under the
// system temporary folder, created readable by its owner only. A folder of that name that
// is not a folder of this user's alone (a link, another owner, open to others) is refused:
// another user could read or plant the files. Throws platform::Exception.
QString pastaArquivosImpressao();

} // namespace labels
