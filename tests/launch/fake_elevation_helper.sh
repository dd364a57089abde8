#!/bin/sh
# Stands in for the elevation helper. FAKE_ELEVATION_ANSWER picks the answer:
# "allow" starts the target detached, naming the asking user; "refuse" is the
# user saying no; anything else is a helper that fails.
case "${FAKE_ELEVATION_ANSWER:-allow}" in
allow)
    QV_ELEVATED_FOR_UID=$(id -u) setsid "$@" &
    exit 0 ;;
refuse)
    exit 126 ;;
*)
    exit 3 ;;
esac
