# fish completion of korvane-sync: its options (those of --help), then the
# input and the output folder.
complete -c korvane-sync -f
complete -c korvane-sync -s h -l help -d 'Print the options and exit'
complete -c korvane-sync -l version -d 'Print the version and exit'
complete -c korvane-sync -s j -l jobs -x -a '1 2 4 8' -d 'Tracks converted at once'
complete -c korvane-sync -l log -r -F -d 'The run log'
complete -c korvane-sync -s n -l dry-run -d 'Show what a run would do; change nothing'
complete -c korvane-sync -s w -l wait -d 'Wait for another run that uses the output folder'
complete -c korvane-sync -s u -l update -d 'Also bring up to date the tracks whose source changed'
complete -c korvane-sync -s y -l yes -d 'Empty the output folder when the input folder is empty'
complete -c korvane-sync -l art -d "Also copy each folder's art"
complete -c korvane-sync -l playlists -d "Also write the playlists, pointing at the mirror's tracks"
complete -c korvane-sync -l formats -x -a 'all' -d "Also convert the formats beyond the window's"
complete -c korvane-sync -l fat-names -d 'Give every output name one that FAT, exFAT and NTFS can hold'
complete -c korvane-sync -l quality -x -a '0 1 2 3 4 5 6 7 8 9' -d "LAME's level for every converted track"
complete -c korvane-sync -l profile -r -F -d "Take a device's options from an INI file"
complete -c korvane-sync -l verify -d 'Check every output track against its source (--verify=quick: header and last frames)'
complete -c korvane-sync -n 'not string match -q -- "-*" (commandline -ct)' -x -a '(__fish_complete_directories (commandline -ct))'
