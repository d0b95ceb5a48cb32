/* A JACK client that sends one click into two input ports of another client and records two of
 * its output ports, then tells where the click came back: its first (dry) arrival after the click
 * and, on each output, the loudest later arrival (the first echo) relative to the dry one.
 *
 * Usage: click_echo SEND_1 SEND_2 RECORD_1 RECORD_2
 * Prints one line per output: "out N: dry D ms peak P, echo E ms later peak Q". Fails when the
 * server, the ports or the click's return are missing. */
#include <jack/jack.h>

#include <math.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum
{
    channels = 2
};

static const float clickLevel = 0.5f;
/* Seconds of output kept after the click: room for an echo up to a second later. */
static const double recordSeconds = 1.3;
/* The dry click comes back within a few periods (a cycle in the graph adds one). */
static const double dryWindowSeconds = 0.05;
/* Echoes are looked for this long after the dry click, past its ringing in the filters. */
static const double echoGuardSeconds = 0.05;

static jack_port_t* sendPorts[channels];
static jack_port_t* recordPorts[channels];
static float* recording[channels];
static size_t recordFrames;
static size_t clickFrame;
static size_t framesSinceArmed;
static atomic_int armed;
static atomic_int finished;

static int process (jack_nframes_t frames, void* unused)
{
    (void) unused;
    float* out[channels];
    const float* in[channels];

    for (int c = 0; c < channels; ++c)
    {
        out[c] = jack_port_get_buffer (sendPorts[c], frames);
        in[c] = jack_port_get_buffer (recordPorts[c], frames);
        memset (out[c], 0, frames * sizeof (float));
    }

    if (! atomic_load (&armed) || atomic_load (&finished))
        return 0;

    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        const size_t t = framesSinceArmed + i;

        if (t == clickFrame)
            for (int c = 0; c < channels; ++c)
                out[c][i] = clickLevel;

        if (t >= clickFrame && t - clickFrame < recordFrames)
            for (int c = 0; c < channels; ++c)
                recording[c][t - clickFrame] = in[c][i];
    }

    framesSinceArmed += frames;
    if (framesSinceArmed >= clickFrame + recordFrames)
        atomic_store (&finished, 1);

    return 0;
}

static void sleepSeconds (double seconds)
{
    struct timespec t = { (time_t) seconds, (long) ((seconds - (double) (time_t) seconds) * 1e9) };
    nanosleep (&t, NULL);
}

/* The index of the largest magnitude in [from, to). */
static size_t loudest (const float* x, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < to; ++i)
        if (fabsf (x[i]) > fabsf (x[best]))
            best = i;
    return best;
}

int main (int argc, char** argv)
{
    if (argc != 1 + 2 * channels)
    {
        fprintf (stderr, "usage: %s SEND_1 SEND_2 RECORD_1 RECORD_2\n", argv[0]);
        return 2;
    }

    jack_status_t status;
    jack_client_t* client = jack_client_open ("click_echo", JackNoStartServer, &status);
    if (client == NULL)
    {
        fprintf (stderr, "click_echo: no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    const double rate = (double) jack_get_sample_rate (client);
    recordFrames = (size_t) (recordSeconds * rate);
    clickFrame = (size_t) (0.1 * rate);

    for (int c = 0; c < channels; ++c)
    {
        char name[16];
        snprintf (name, sizeof name, "click_%d", c + 1);
        sendPorts[c] = jack_port_register (client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        snprintf (name, sizeof name, "record_%d", c + 1);
        recordPorts[c] = jack_port_register (client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        recording[c] = calloc (recordFrames, sizeof (float));

        if (sendPorts[c] == NULL || recordPorts[c] == NULL || recording[c] == NULL)
        {
            fprintf (stderr, "click_echo: could not register ports\n");
            return 1;
        }
    }

    jack_set_process_callback (client, process, NULL);
    if (jack_activate (client) != 0)
    {
        fprintf (stderr, "click_echo: could not activate the client\n");
        return 1;
    }

    int status_code = 0;

    for (int c = 0; c < channels && status_code == 0; ++c)
    {
        if (jack_connect (client, jack_port_name (sendPorts[c]), argv[1 + c]) != 0
            || jack_connect (client, argv[1 + channels + c], jack_port_name (recordPorts[c])) != 0)
        {
            fprintf (stderr, "click_echo: could not connect to %s and %s\n", argv[1 + c], argv[1 + channels + c]);
            status_code = 1;
        }
    }

    if (status_code == 0)
    {
        /* Whoever receives the click may reconfigure itself when its ports connect. */
        sleepSeconds (0.3);
        atomic_store (&armed, 1);

        const double limit = 10.0 + recordSeconds;
        for (double waited = 0.0; ! atomic_load (&finished) && waited < limit; waited += 0.02)
            sleepSeconds (0.02);

        if (! atomic_load (&finished))
        {
            fprintf (stderr, "click_echo: the server ran no cycles for %g s\n", limit);
            status_code = 1;
        }
    }

    jack_deactivate (client);
    jack_client_close (client);

    if (status_code != 0)
        return status_code;

    const size_t dryEnd = (size_t) (dryWindowSeconds * rate);
    const size_t guard = (size_t) (echoGuardSeconds * rate);

    for (int c = 0; c < channels; ++c)
    {
        const float* x = recording[c];
        const size_t dry = loudest (x, 0, dryEnd);
        const size_t echo = loudest (x, dry + guard, recordFrames);

        printf ("out %d: dry %.2f ms peak %.4f, echo %.2f ms later peak %.4f\n", c + 1, 1000.0 * (double) dry / rate,
                fabsf (x[dry]), 1000.0 * (double) (echo - dry) / rate, fabsf (x[echo]));

        if (fabsf (x[dry]) < 0.01f * clickLevel)
        {
            fprintf (stderr, "click_echo: the click did not come back on %s\n", argv[1 + channels + c]);
            status_code = 1;
        }
    }

    return status_code;
}
